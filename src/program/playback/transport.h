// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The transport: Play, Stop, slower and faster, and the rewind that Stop,
// the view change, opening a song and the command shell share.
#include <cstdint>

namespace vorsel {

struct Program;

constexpr float kRewindNoteLength = 0.25f;

void rewindSong(Program& p);
void playSong(Program& p);   // Play: only when channel 1's enabled flag is exactly 1
void stopSong(Program& p);   // Stop, as the main loop's Stop button runs it
void fasterSong(Program& p); // then waits for the release
void slowerSong(Program& p); // then waits for the release

}  // namespace vorsel
