// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tools/compose/song_layout.h"

#include <algorithm>

namespace vorsel::compose {

// Interleaves the channels' entries into one byte stream, after checking that they fit. Entry k of
// channel c goes to index k × C + c, and errors point at the score through origin, which must run
// parallel to entries. The score needs at least one channel, with one output for each.
std::optional<SongFile> layOutSong(const ParsedScore& score, const std::vector<ChannelOutput>& channels,
                                   Diagnostics& d) {
  const int C = score.channels;
  // Rows: the stream holds (C + 1) × N entries, N at most 32767 / (C + 1).
  size_t data_rows = 0;
  int longest = 0;
  for (int c = 0; c < C; ++c)
    if (channels[size_t(c)].entries.size() > data_rows) data_rows = channels[size_t(c)].entries.size(), longest = c;
  // With 2 channels this is 32767 / 3 = 10922 rows.
  const int max_rows = kMaxNoteStreamEntries / (C + 1);
  if (score.rows > max_rows) {
    d.error(score.rows_at, "rows " + std::to_string(score.rows) + " is too many: with " + std::to_string(C) +
                               " channels a song holds at most " + std::to_string(max_rows) +
                               " rows, since (C + 1) × rows may not pass 32767");
    return std::nullopt;
  }
  const int N = score.rows > 0 ? score.rows : std::max<int>(1, int(data_rows));
  if (score.rows == 0 && int(data_rows) > max_rows) {
    // Indexed from 0, origin[max_rows] is the first entry past the limit.
    d.error(channels[size_t(longest)].origin[size_t(max_rows)],
            "too many rows: channel " + std::to_string(longest + 1) + " needs " + std::to_string(data_rows) +
                " rows, but with " + std::to_string(C) + " channels a song holds at most " + std::to_string(max_rows) +
                " rows, since (C + 1) × rows may not pass 32767");
    return std::nullopt;
  }
  const size_t capacity = size_t(C + 1) * size_t(N);
  for (int c = 0; c < C; ++c) {
    const ChannelOutput& channel = channels[size_t(c)];
    // A column may be longer than N, as the stream has room for C + 1 entries per row. With C = 2
    // and N = 3 the capacity is 9: channel 1 can hold 5 entries (last index 8), channel 2 only 4.
    for (size_t k = 0; k < channel.entries.size(); ++k)
      if (k * size_t(C) + size_t(c) >= capacity) {
        d.error(channel.origin[k], "channel " + std::to_string(c + 1) + " does not fit in the song's " +
                                       std::to_string(N) + " rows ('rows' gives fewer than it needs)");
        return std::nullopt;
      }
  }

  SongFile f;
  f.version = score.version;
  f.channelCount = int16_t(C);
  f.instruments = score.instruments;
  f.notesPerChannel = int16_t(N);
  f.enabled = score.enabled;
  // The capacity can cut the last row short: in that example 5 data rows would take 10 entries,
  // but 9 are kept. Places no column fills stay 0.
  const size_t entries = std::min(std::max(size_t(N), data_rows) * size_t(C), capacity);
  f.noteBytes.assign(entries * 2, 0);
  for (int c = 0; c < C; ++c) {
    const std::vector<int16_t>& column = channels[size_t(c)].entries;
    for (size_t k = 0; k < column.size(); ++k) {
      const size_t index = k * size_t(C) + size_t(c);
      // Low byte first: 300 (0x012C) is stored as 2C 01.
      f.noteBytes[2 * index] = uint8_t(column[k] & 0xFF);
      f.noteBytes[2 * index + 1] = uint8_t(uint16_t(column[k]) >> 8);
    }
  }
  if (f.enabled[0] != 1)
    d.warning({}, "channel 1's enabled flag is not 1: the Play button will not start this song");
  return f;
}

}  // namespace vorsel::compose
