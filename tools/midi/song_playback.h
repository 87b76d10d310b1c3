#pragma once
// What the player does with a song, pass by pass at its default 1000 passes
// a second and tempo factor 1, without a machine: the key-ons and key-offs
// of one time through the song, until its end-of-song code or until every
// channel has read all its entries once.
#include <vector>

#include "song/song.h"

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

Played playOnce(const SongFile& song);

// The MIDI key of a note code in a block (0-7).
int keyOf(int16_t code, int block);

}  // namespace vorsel::midi
