// SPDX-License-Identifier: LGPL-2.1-or-later
#include "frontends/web/dom_keys.h"

#include <string>
#include <string_view>

#include "frontends/dos_keys.h"

namespace vorsel {
namespace {

// Turns a browser key name into DOS codes by trying the table of named keys, then control codes,
// then plain text. The table comes first and takes no notice of Ctrl, so a named key gives the
// same codes with or without it.
struct NamedKey {
  std::string_view name;
  DosKey key;
};

constexpr NamedKey kNamedKeys[] = {
    {"Enter", DosKey::Enter},   {"Tab", DosKey::Tab},           {"Escape", DosKey::Escape},
    {"Backspace", DosKey::Backspace}, {"ArrowUp", DosKey::Up},  {"ArrowDown", DosKey::Down},
    {"ArrowLeft", DosKey::Left}, {"ArrowRight", DosKey::Right}, {"Home", DosKey::Home},
    {"End", DosKey::End},       {"PageUp", DosKey::PageUp},     {"PageDown", DosKey::PageDown},
    {"Insert", DosKey::Insert}, {"Delete", DosKey::Delete},     {"F1", DosKey::F1},
    {"F2", DosKey::F2},         {"F3", DosKey::F3},             {"F4", DosKey::F4},
    {"F5", DosKey::F5},         {"F6", DosKey::F6},             {"F7", DosKey::F7},
    {"F8", DosKey::F8},         {"F9", DosKey::F9},             {"F10", DosKey::F10},
};

}  // namespace

int dosCodesForDomKey(const char* key, bool ctrl, uint8_t out[2]) {
  const std::string_view name(key);
  for (const NamedKey& named : kNamedKeys)
    if (named.name == name) return dosCodesOf(named.key, out);
  if (ctrl) {
    // A code of 0 means the character has no control code; the key then gives nothing instead of
    // typing the bare character.
    if (name.size() != 1 || !ctrlCodeOf(name[0])) return 0;
    out[0] = ctrlCodeOf(name[0]);
    return 1;
  }
  // A character is one code point; other names ("Shift", "F12") give none.
  const std::string codes = dosCodesForText(key);
  // In UTF-8 an ASCII character is one byte and others take 2 to 4, so "é" passes and "Shift"
  // fails.
  const bool one_character = !name.empty() && (uint8_t(name[0]) < 0x80 ? name.size() == 1 : name.size() <= 4);
  if (!one_character || codes.size() != 1) return 0;
  out[0] = uint8_t(codes[0]);
  return 1;
}

}  // namespace vorsel
