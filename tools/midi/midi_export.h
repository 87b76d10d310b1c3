// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// A song to a Standard MIDI File: one track per song channel with its notes
// as the player keys them on and off, a program change from the nearest
// General MIDI instrument to the channel's patch, and a first track with the
// tempo and the song's name. A tick is a millisecond (500 ticks a quarter
// note at 120 a minute).
#include <cstdint>
#include <string>
#include <vector>

#include "tools/midi/midi_file.h"
#include "tools/midi/song_playback.h"

namespace vorsel::midi {

constexpr int kExportTicksPerQuarter = 500;

struct ExportResult {
  std::vector<uint8_t> bytes;  // empty on an error
  std::string error;
};
ExportResult exportSong(const std::vector<uint8_t>& image, const std::string& name);

// The file of notes played on song channels 1 to channels: programs[c - 1]
// is channel c's GM program, or -1 for none. Song channel c plays on MIDI
// channel c, and a tenth on the eleventh, clear of the percussion channel.
File midiOfNotes(const std::vector<PlayedNote>& notes, double end_ms, int channels, const std::vector<int>& programs,
                 const std::string& name);

}  // namespace vorsel::midi
