// SPDX-License-Identifier: LGPL-2.1-or-later
#include "machine/terminal_screen.h"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>
#include <utility>

#include "machine/cp437.h"
#include "machine/vterm_library.h"
#include "machine/vga.h"

namespace vorsel {

namespace {

// ANSI colour order (black, red, green, yellow, blue, magenta, cyan, white)
// to the PC's (black, blue, green, cyan, red, magenta, brown, light grey).
constexpr std::array<uint8_t, 8> kAnsiToText = {0, 4, 2, 6, 1, 5, 3, 7};
// The reverse of the table above. Both hold the same numbers because the two orders differ only in
// that red and blue trade places, bits 0 and 2: ANSI 4 (blue) is text 1, and text 1 is ANSI 4.
constexpr std::array<uint8_t, 8> kTextToAnsi = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr uint8_t kDefaultForeground = 7, kDefaultBackground = 0;

// Gives a text colour number from 0 to 15. The default flags are tested first because a default
// colour also carries an ordinary colour value, which would otherwise be matched instead. The
// colour is passed by value, so the conversion to RGB below changes only this copy.
uint8_t textColourOf(const VTermScreen* screen, VTermColor colour, bool foreground) {
  if (foreground && VTERM_COLOR_IS_DEFAULT_FG(&colour)) return kDefaultForeground;
  if (!foreground && VTERM_COLOR_IS_DEFAULT_BG(&colour)) return kDefaultBackground;
  if (VTERM_COLOR_IS_INDEXED(&colour)) {
    const uint8_t index = colour.indexed.idx;
    if (index < 8) return kAnsiToText[index];
    // The bright half keeps the same order: index 12 becomes kAnsiToText[4] + 8 = 9, light blue.
    if (index < 16) return uint8_t(kAnsiToText[index - 8] + 8);
    vterm::vterm_screen_convert_color_to_rgb(screen, &colour);  // the 256-colour cube and greys
  }
  return nearestTextColour(colour.rgb.red, colour.rgb.green, colour.rgb.blue);
}

uint8_t attributeOf(const VTermScreen* screen, const VTermScreenCell& cell) {
  uint8_t foreground = textColourOf(screen, cell.fg, true);
  uint8_t background = textColourOf(screen, cell.bg, false);
  // Bold brightens the eight dark colours, as on a PC console.
  if (cell.attrs.bold && foreground < 8) foreground = uint8_t(foreground + 8);
  // Swapped after the bold step, so a brightened foreground loses its brightness as a background:
  // bold red on black, reversed, goes from 12 on 0 to 0 on 12, and the mask below leaves 0x40.
  if (cell.attrs.reverse) std::swap(foreground, background);
  // Bit 7 of an attribute is blink, so backgrounds are the eight dark colours.
  return uint8_t((background & 7) << 4 | foreground);
}

// The SGR sequence that gives a text attribute.
std::string sgrOf(uint8_t attribute) {
  const uint8_t foreground = attribute & 15, background = (attribute >> 4) & 7;
  // Starts from a reset, so the sequence does not depend on the colours before it and the defaults
  // can be left out. Attribute 0x1E gives 0;93;44, and 0x07 gives just 0.
  std::string s = "\x1b[0";
  if (foreground != kDefaultForeground)
    s += ";" + std::to_string((foreground < 8 ? 30 : 90) + kTextToAnsi[foreground & 7]);
  if (background != kDefaultBackground) s += ";" + std::to_string(40 + kTextToAnsi[background]);
  return s + "m";
}

}  // namespace

uint8_t nearestTextColour(uint8_t red, uint8_t green, uint8_t blue) {
  const auto& palette = Vga::standardPalette();
  int best = 0;
  long best_distance = -1;
  for (int i = 0; i < 16; ++i) {
    // Widens a 6-bit component to 8 bits, rounded: 0, 21, 42 and 63 become 0, 85, 170 and 255.
    auto scaled = [](uint8_t v6) { return (v6 * 255 + 31) / 63; };
    const long dr = scaled(palette[i].red) - red, dg = scaled(palette[i].green) - green,
               db = scaled(palette[i].blue) - blue;
    const long distance = dr * dr + dg * dg + db * db;
    // The strict comparison keeps the lower colour number on a tie; -1 means that nothing has been
    // compared yet.
    if (best_distance < 0 || distance < best_distance) best = i, best_distance = distance;
  }
  return uint8_t(best);
}

uint8_t unicodeToCp437(char32_t character) {
  // What tools print in a UTF-8 locale that the PC's set lacks.
  static const std::unordered_map<char32_t, uint8_t> stand_ins = [] {
    std::unordered_map<char32_t, uint8_t> t;
    for (char32_t quote : {U'\u2018', U'\u2019', U'\u201A', U'\u2032'}) t[quote] = '\'';
    for (char32_t quote : {U'\u201C', U'\u201D', U'\u201E', U'\u2033'}) t[quote] = '"';
    for (char32_t dash : {U'\u2010', U'\u2011', U'\u2012', U'\u2013', U'\u2014', U'\u2212'}) t[dash] = '-';
    return t;
  }();
  // An empty cell holds 0. It must be caught here, since a 0 from the lookup below means that
  // there is no such character.
  if (character == 0) return ' ';
  if (const uint8_t code = cp437FromUnicode(character)) return code;
  const auto found = stand_ins.find(character);
  return found == stand_ins.end() ? uint8_t('?') : found->second;
}

TerminalScreen::TerminalScreen(const Vga& vga) : vt_(vterm::vterm_new(kRows, kColumns)), screen_(vterm::vterm_obtain_screen(vt_)) {
  vterm::vterm_set_utf8(vt_, 1);
  // The library keeps this pointer for its callback, so the object must stay at one address.
  vterm::vterm_output_set_callback(vt_, &TerminalScreen::onOutput, this);
  // Full-screen programs get their own screen and give the shell's back.
  vterm::vterm_screen_enable_altscreen(screen_, 1);
  vterm::vterm_screen_reset(screen_, 1);

  // Replays the text screen as terminal input, since the emulator's cells are filled by what it
  // parses. Each row begins with its own cursor move (counted from 1), so nothing relies on
  // wrapping after column 80.
  std::string seed;
  for (int row = 0; row < kRows; ++row) {
    seed += "\x1b[" + std::to_string(row + 1) + ";1H";
    // No attribute equals -1, so the first cell of a row sends its colours.
    int shown_attribute = -1;
    for (int column = 0; column < kColumns; ++column) {
      const Vga::TextCell cell = vga.textCell(row, column);
      if (cell.attribute != shown_attribute) seed += sgrOf(cell.attribute), shown_attribute = cell.attribute;
      // Sent as Unicode because the terminal reads UTF-8; a raw code such as 10 would act as a
      // line feed instead of drawing a character.
      appendUtf8(seed, kCp437ToUnicode[cell.character]);
    }
  }
  seed += "\x1b[0m\x1b[" + std::to_string(vga.textCursorRow() + 1) + ";" +
          std::to_string(vga.textCursorColumn() + 1) + "H";
  write(seed);
  // Drops anything the terminal answered during the replay, so that the interpreter receives only
  // what follows.
  output_.clear();
}

// Frees the screen as well, which belongs to the terminal.
TerminalScreen::~TerminalScreen() { vterm::vterm_free(vt_); }

// The library parses at once and calls onOutput from within, so answers to queries are in output_
// when this returns.
void TerminalScreen::write(const char* bytes, size_t length) { vterm::vterm_input_write(vt_, bytes, length); }

// Copies every cell, changed or not. Only a cell's first code point is used, so combining marks
// are lost.
void TerminalScreen::drawOn(Vga& vga) const {
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      VTermScreenCell cell{};
      vterm::vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
      // The right half of a double-width character reads as 0xFFFFFFFF.
      const char32_t character = cell.chars[0] == 0xFFFFFFFF ? U' ' : char32_t(cell.chars[0]);
      vga.setTextCell(row, column, unicodeToCp437(character), attributeOf(screen_, cell));
    }
  }
  VTermPos cursor;
  vterm::vterm_state_get_cursorpos(vterm::vterm_obtain_state(vt_), &cursor);
  vga.setTextCursorPosition(cursor.row, cursor.col);
}

// Named keys go through the library because their bytes can depend on the terminal's modes: Enter,
// for one, adds a line feed in newline mode.
void TerminalScreen::pressKey(uint8_t code) {
  switch (code) {
    case 13: vterm::vterm_keyboard_key(vt_, VTERM_KEY_ENTER, VTERM_MOD_NONE); return;
    case 9: vterm::vterm_keyboard_key(vt_, VTERM_KEY_TAB, VTERM_MOD_NONE); return;
    case 8: vterm::vterm_keyboard_key(vt_, VTERM_KEY_BACKSPACE, VTERM_MOD_NONE); return;
    case 27: vterm::vterm_keyboard_key(vt_, VTERM_KEY_ESCAPE, VTERM_MOD_NONE); return;
    default: break;
  }
  // The other control codes (Ctrl+letter and friends) and DEL go as they are.
  if (code < 32 || code == 127) {
    output_ += char(code);
    return;
  }
  // Code 130 (é) becomes U+00E9 and leaves as the UTF-8 bytes C3 A9.
  vterm::vterm_keyboard_unichar(vt_, kCp437ToUnicode[code], VTERM_MOD_NONE);
}

void TerminalScreen::pressExtendedKey(uint8_t scan) {
  static const std::unordered_map<uint8_t, VTermKey> keys = {
      {'H', VTERM_KEY_UP},   {'P', VTERM_KEY_DOWN},     {'K', VTERM_KEY_LEFT},     {'M', VTERM_KEY_RIGHT},
      {'G', VTERM_KEY_HOME}, {'O', VTERM_KEY_END},      {'I', VTERM_KEY_PAGEUP},   {'Q', VTERM_KEY_PAGEDOWN},
      {'R', VTERM_KEY_INS},  {'S', VTERM_KEY_DEL}};
  auto found = keys.find(scan);
  // Function keys are counted from the scan character: ';' is 1 and 'D' is 10. A scan in neither
  // group sends nothing.
  if (found != keys.end())
    vterm::vterm_keyboard_key(vt_, found->second, VTERM_MOD_NONE);
  else if (scan >= ';' && scan <= 'D')  // F1 to F10
    vterm::vterm_keyboard_key(vt_, VTermKey(VTERM_KEY_FUNCTION(scan - ';' + 1)), VTERM_MOD_NONE);
}

std::string TerminalScreen::takeOutput() { return std::exchange(output_, {}); }

// Static because the C library takes a plain function; self is the pointer given in the
// constructor.
void TerminalScreen::onOutput(const char* bytes, size_t length, void* self) {
  static_cast<TerminalScreen*>(self)->output_.append(bytes, length);
}

}  // namespace vorsel
