// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// General MIDI programs and the built-in patches, both ways.
#include <string>

#include "song/song_file.h"

namespace vorsel::midi {

// The built-in patch (a name from compose::patchLibrary) that plays a GM
// program (0-127).
const char* patchForProgram(int program);
// The patch for MIDI channel 10's drums.
inline constexpr const char* kPercussionPatch = "tom";

// The GM program for a channel's instrument: its built-in patch's own
// program, or for an instrument of its own the nearest built-in patch's.
int programForInstrument(const Instrument& instrument);

// "Acoustic Grand Piano", for the score's comments.
std::string programName(int program);

}  // namespace vorsel::midi
