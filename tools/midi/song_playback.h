// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// What the player does with a song, pass by pass at its default 1000 passes
// a second and tempo factor 1, without a machine: the scheduler's pass
// (stepChannels) over each channel's entries, with the clock the headless
// player has (a millisecond a pass plus the bus time of each register
// write). The entries may be written while it plays: the importer writes
// each note knowing when the player will reach it.
#include <functional>
#include <vector>

#include "song/song_file.h"

namespace vorsel::midi {

struct PlayedNote {
  int channel;  // 1-9: only these reach the chip
  int key;      // MIDI key: C4, the C of block 3, is 60
  double on_ms, off_ms;  // from the first pass of playback
};

struct Played {
  std::vector<PlayedNote> notes;  // in key-on order
  double end_ms = 0;              // the end-of-song code, or the last channel's last entry
};

// The player's clock is the machine's time in seconds as a 32-bit real, so
// whether a wait has ended at a pass can turn on its rounding, and that
// depends on where the clock stood when the song began: the model's clock
// starts where the headless player's does for a song named on its command
// line (default card, base and pass rate): after its start-up, and after
// the song's instruments, eight register writes of 42 us for each FM
// channel. With it the model keys each note on at the player's own pass
// over any length; without it they part, a pass at a time, after a minute.
constexpr double kStartUpUs = 22416.0, kInstrumentUs = 8 * 42.0;
double startUpUs(int channels);

class PlayerModel {
 public:
  // Called when channel c (1-based) reads past its entries at now_ms:
  // appends to its column and returns true, or false when it has no more
  // (the channel then starts again from its first row, as the player does).
  using Refill = std::function<bool(int channel, double now_ms, std::vector<int16_t>& column)>;

  PlayerModel(std::vector<std::vector<int16_t>> columns, std::vector<int16_t> enabled, Refill refill = {});
  // Plays once through: until the end-of-song code, or until every enabled
  // channel has started again.
  Played run();
  const std::vector<std::vector<int16_t>>& columns() const { return columns_; }

 private:
  std::vector<std::vector<int16_t>> columns_;
  std::vector<int16_t> enabled_;
  Refill refill_;
};

Played playOnce(const SongFile& song);

// The MIDI key of a note code in a block (0-7); -1 for no note code.
int keyOf(int16_t code, int block);

}  // namespace vorsel::midi
