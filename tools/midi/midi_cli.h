// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// vorsel-compose --from-midi and --to-midi.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "song/song_file.h"

namespace vorsel::midi {

// Runs the command when the arguments ask for a MIDI conversion and returns
// its exit status; nullopt for any other command.
std::optional<int> runMidiCommand(const std::vector<std::string>& args);

extern const char* const kMidiUsage;

// When the player keys each channel's notes on, one time through the song
// (ms from its first pass), by the model of the player the bridge uses: for
// the compiler's --timeline.
std::map<int, std::vector<double>> keyOnTimes(const SongFile& song);

}  // namespace vorsel::midi
