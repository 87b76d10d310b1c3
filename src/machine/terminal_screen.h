// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// A terminal emulator (libvterm) that draws on the VGA's 80x25 text screen:
// what the command interpreter writes becomes text cells, colours and the
// cursor; the keys of the machine's keyboard become the bytes a terminal
// sends.
#include <cstddef>
#include <cstdint>
#include <string>

struct VTerm;
struct VTermScreen;

namespace vorsel {

class Vga;

class TerminalScreen {
 public:
  static constexpr int kRows = 25, kColumns = 80;

  // Starts with the text screen's present contents and cursor, so that the
  // interpreter's output follows what the program printed.
  explicit TerminalScreen(const Vga& vga);
  ~TerminalScreen();
  TerminalScreen(const TerminalScreen&) = delete;
  TerminalScreen& operator=(const TerminalScreen&) = delete;

  // Output of the interpreter, in UTF-8 with terminal control sequences.
  void write(const char* bytes, size_t length);
  void write(const std::string& text) { write(text.data(), text.size()); }
  // Every cell, its colours and the cursor.
  void drawOn(Vga& vga) const;

  // One DOS key: printable characters (code page 437), the control codes
  // (Enter 13, Backspace 8, Tab 9, Escape 27, Ctrl+letter 1-26), or an
  // extended key given by its scan character (Up 'H', Down 'P', Left 'K',
  // Right 'M', Home 'G', End 'O', PgUp 'I', PgDn 'Q', Ins 'R', Del 'S',
  // F1 to F10 ';' to 'D').
  // The bytes it stands for are appended to the terminal's output, in the
  // cursor-key mode the interpreter asked for.
  void pressKey(uint8_t code);
  void pressExtendedKey(uint8_t scan);
  // The bytes the terminal has to send to the interpreter: keys, and its
  // answers to queries. Taking them empties the buffer.
  std::string takeOutput();

 private:
  static void onOutput(const char* bytes, size_t length, void* self);

  VTerm* vt_;
  VTermScreen* screen_;
  std::string output_;
};

// The nearest of the 16 text colours to a 24-bit colour.
uint8_t nearestTextColour(uint8_t red, uint8_t green, uint8_t blue);
// A Unicode character as the code page 437 character shown for it ('?' when
// it has none).
uint8_t unicodeToCp437(char32_t character);

}  // namespace vorsel
