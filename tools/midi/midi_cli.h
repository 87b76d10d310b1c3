// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// vorsel-compose --from-midi and --to-midi.
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "options/option_parser.h"
#include "song/song_file.h"

namespace vorsel::midi {

// Runs the command when the arguments ask for a MIDI conversion and returns
// its exit status; nullopt for any other command.
std::optional<int> runMidiCommand(const std::vector<std::string>& args);

extern const char* const kMidiUsage;

// The options of --from-midi and --to-midi, one table read with the shared
// parser.
std::span<const options::Option* const> midiOptionTable();

// When the player keys each channel's notes on, one time through the song
// (ms from its first pass), by the model of the player the bridge uses: for
// the compiler's --timeline.
std::map<int, std::vector<double>> keyOnTimes(const SongFile& song);

}  // namespace vorsel::midi
