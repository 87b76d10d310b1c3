// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// What a person at a terminal is told when a song named on the command line,
// or dropped on the window, cannot be loaded. The program itself shows an
// empty view, or beeps, as it always did; the frontends say why on stderr.
#include <cstdint>
#include <string>
#include <vector>

namespace vorsel {

// Why the song file at host_path does not load, in a few words ("not found",
// "not a song: ...", "version 2 is too new: ...", "ends early: ...",
// "impossible sizes: ..."); empty when it loads. A version of 0 or less loads
// but fails an open, which wants a positive version: a reason only when
// version_must_count.
std::string songLoadProblem(const std::string& host_path, bool version_must_count);
// The same for a file's bytes (the library's song in memory): the reasons
// after "not found" and "cannot be read".
std::string songImageProblem(const std::vector<uint8_t>& image, bool version_must_count);

// The same for the song the command tail names, found as the program finds
// it: leading blanks dropped, any letter case, in the current directory. A
// song named there is played whatever its version.
std::string commandTailSongProblem(const std::string& command_tail);

// Says on stderr why the song the command tail names does not load, if it
// does not: "vorsel: cannot load SONG: REASON", and a second line when the
// file is a MIDI file (how to make a song of it) or when the words joined
// name nothing but the first alone names a song. True when it said so.
bool reportCommandTailProblem(const std::string& command_tail);

}  // namespace vorsel
