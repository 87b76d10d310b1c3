// SPDX-License-Identifier: LGPL-2.1-or-later
// The command interpreter in the web page: a page can start no process, so
// the DOS Shell meets the machine's failure text, as on a machine whose
// shell cannot start, and returns at a key. Stands in for
// machine/command_interpreter.cpp and its terminal in the page's build.
#include <string>

#include "machine/command_interpreter.h"
#include "machine/vga.h"

namespace vorsel {
namespace {

constexpr uint8_t kPlainText = 0x07;  // light grey on black, a terminal's default

// Writes text from the cursor on as a terminal does: CR to the line's
// start, LF to the next line, the screen scrolling up at its foot.
void teletype(Vga& vga, const std::string& text) {
  int row = vga.textCursorRow(), column = vga.textCursorColumn();
  auto newLine = [&] {
    if (++row == Vga::kTextRows) {
      vga.scrollTextUp(kPlainText);
      row = Vga::kTextRows - 1;
    }
  };
  for (const char c : text) {
    if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      newLine();
    } else {
      if (column == Vga::kTextColumns) column = 0, newLine();
      vga.setTextCell(row, column++, uint8_t(c), kPlainText);
    }
  }
  vga.setTextCursorPosition(row, column == Vga::kTextColumns ? Vga::kTextColumns - 1 : column);
}

}  // namespace

std::string userShellPath() { return "COMMAND.COM"; }

ShellOutcome refuseShellOnTextScreen(Vga& vga, const std::function<int()>& read_key, const std::string& shell_path,
                                     const std::string& why) {
  teletype(vga, "The command interpreter could not be started.\r\n" + shell_path + ": " + why +
                    "\r\nPress a key to return.");
  while (read_key() < 0) {
  }
  return ShellOutcome::CouldNotStart;
}

ShellOutcome runShellOnTextScreen(Vga& vga, const std::function<int()>& read_key, const std::string& shell_path,
                                  int /*directory_fd*/) {
  return refuseShellOnTextScreen(vga, read_key, shell_path, "a web page cannot start a program");
}

}  // namespace vorsel
