#pragma once
// File/Open: stop, choose a song in the open-file dialog, load it, put the
// screen back; then the menu bar's current-file label.
#include <cstdint>
#include <string>

namespace vorsel {

struct Program;

// The loader's result after a successful load, else 0.
int16_t openSongCommand(Program& p);
// The display form of a chosen name: its last 12 characters, after the
// first "\" among them, upper-cased.
std::string shortFileName(const std::string& text);
// What the main loop does with the command's result: the label after a
// load, else no current file.
void showOpenResult(Program& p, int16_t result);
// The FILE menu's "Open": the command, then its result shown.
void runOpenCommand(Program& p);

}  // namespace vorsel
