// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The bytes of a song file, parsed and checked whole, and built back.
#include <cstdint>
#include <vector>

#include "song/song.h"

namespace vorsel {

// A parsed song file, checked whole; shared with the tools that write songs.
struct SongFile {
  float version = 0.0f;
  int16_t channelCount = 0;
  std::vector<Instrument> instruments;  // channel 1 first
  int16_t notesPerChannel = 0;
  std::vector<int16_t> enabled;
  std::vector<uint8_t> noteBytes;  // the stored note bytes (the last file byte excluded)
};

// Checks a whole file image. Returns 0 and fills file when it would load,
// else the negative load result (the version result is left to the caller).
int16_t parseSongFile(const std::vector<uint8_t>& image, SongFile& file);
// The file image of a song: the inverse of parseSongFile. One padding byte
// is appended, since the file's last byte is never read.
std::vector<uint8_t> buildSongFile(const SongFile& file);

}  // namespace vorsel
