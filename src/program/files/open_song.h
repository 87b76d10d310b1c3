// SPDX-License-Identifier: LGPL-2.1-or-later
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
// A song the frontend handed over (a file dropped on the window), by its DOS
// path: what choosing it in the dialog does, with the directory the dialog
// would have entered. Playback stays stopped; the song is loaded and rewound,
// the view redrawn and the label shown. A song that fails to load beeps like
// a failed open, without the key wait that holds the dialog's picture: there
// is no dialog to look at.
void openHandedSong(Program& p, const std::string& dos_path);

}  // namespace vorsel
