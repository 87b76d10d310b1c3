// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// One channel's entries as they are written, with the place in the score
// each comes from, and the player's time on the channel as the writer models
// it: every entry the player reads takes a tick (a millisecond at the default
// 1000 passes a second), each register write holds the clock up by the chip's
// delays, and a held note or a rest ends at the first tick at or after its
// end time.
#include <cstdint>
#include <vector>

#include "tools/compose/score_model.h"

namespace vorsel::compose {

constexpr double kTickMs = 1.0;
constexpr double kWriteMs = 0.042;  // one FM register write with its delays
// A held note or rest ends at the first tick at or after its end time: on
// average this much after it.
constexpr double kEndLatenessMs = 0.3;
constexpr int16_t kLoadOctave = 4;  // the block every channel has after loading

struct ChannelOutput {
  explicit ChannelOutput(int channel_number) : channel(channel_number) {}

  int channel;  // 1-based
  std::vector<int16_t> entries;
  std::vector<Location> origin;
  std::vector<PlacedNote> notes;
  double model_ms = 0;
  bool ended = false;
  double end_ms = -1;  // when the channel's first 'end' comes
  Location end_at;

  void put(int value, Location at) {
    entries.push_back(int16_t(value));
    origin.push_back(at);
  }
  // A code and its operand: the player reads both in one tick.
  void command(int16_t code, int operand, Location at) {
    put(code, at);
    put(operand, at);
    model_ms += kTickMs;
  }
  void registerCommand(int16_t code, int operand, Location at) {
    command(code, operand, at);
    model_ms += kWriteMs;
  }
  // A musical score's end is at its score time, an exact score's when the
  // player reaches it.
  void end(Location at, double when_ms) {
    if (!ended) {
      end_ms = when_ms;
      end_at = at;
    }
    ended = true;
    put(kCodeEndOfSong, at);
    model_ms += kTickMs;
  }
};

// Exact scores: every event as one or two entries, nothing added.
ChannelOutput writeExactChannel(int channel, const std::vector<Event>& events, Diagnostics& d);

}  // namespace vorsel::compose
