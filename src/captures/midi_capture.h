// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// What the chip played, as a Standard MIDI File (format 0): each FM
// channel's key-ons and key-offs at their machine times, the pitch from the
// F-number and block, so tempo changes, mutes and every other turn of the
// run are in it as they sounded. A tick is a millisecond (500 ticks a
// quarter note at 120 a minute); FM channel q plays on MIDI channel q + 1,
// velocity 100. The file holds the run's song name as its track name. It is
// written at the end of the run: to a new file beside the target, created
// exclusively and renamed over it once complete.
#include <cstdint>
#include <string>
#include <vector>

#include "machine/card_events.h"

namespace vorsel {

class MidiCapture : public CardEventObserver {
 public:
  static constexpr int kTicksPerQuarter = 500;
  static constexpr uint32_t kTempoUsPerQuarter = 500000;

  // FM writes only, in time order.
  void onCardEvent(const CardEvent& event) override;
  // The notes still sounding end at end_us.
  bool write(const std::string& path, uint64_t end_us, const std::string& track_name, std::string& error);

  struct Note {
    int channel;  // FM channel, 0-8
    int key;      // MIDI key
    uint64_t on_us, off_us;
  };
  const std::vector<Note>& notes() const { return notes_; }

 private:
  uint8_t low_[9] = {};      // registers A0-A8
  int sounding_[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};  // index into notes_
  std::vector<Note> notes_;
};

// The MIDI key nearest to an F-number in a block.
int midiKeyOf(int f_number, int block);

}  // namespace vorsel
