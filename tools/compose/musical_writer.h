// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// A musical score's channel, written while a model of the player reads it
// (player_model.cpp): each length is chosen at the moment the player would
// reach it, to bring the channel back to the score's time, so the channels
// stay together within a few milliseconds.
#include <optional>
#include <vector>

#include "tools/compose/channel_output.h"

namespace vorsel::compose {

class MusicalWriter {
 public:
  MusicalWriter(int channel, const std::vector<Event>& events, Diagnostics& d)
      : out_(channel), events_(events), d_(d) {}

  // Sets at the start what the channel changes later, so that the song
  // sounds the same after the end-of-song restart.
  void prelude(int16_t connection);
  // Writes the entries of the next event(s), planning from the player's
  // time now; false when there is nothing more to write.
  bool writeNext(double now_ms);
  // What the model did not reach (past the end of the song) is written
  // from the channel's own estimate of its time.
  void writeRest();

  const ChannelOutput& output() const { return out_; }
  ChannelOutput& output() { return out_; }
  // Score time at which each event begins, for the warnings about what
  // lies past the end.
  const std::vector<double>& starts() const { return starts_; }

 private:
  struct Plan {
    int length_cs;
    int pads;  // empty entries before the commands, so the note is past row 1
    bool length_command, block_command, spacer;
    double key_on, finish;
  };

  void write(const Event& e);
  void flushRest();
  void restUntil(double until, Location at);
  Plan plan(int L, int block) const;
  void note(const Event& e);

  ChannelOutput out_;
  const std::vector<Event>& events_;
  Diagnostics& d_;
  std::vector<double> starts_;
  size_t next_ = 0;
  double ideal_ = 0;  // the score's time: where the channel should be
  int length_cs_ = -1, block_ = -1;
  int gap_ms_ = 0;
  bool warned_after_end_ = false;
  double pending_rest_ms_ = 0;
  Location pending_rest_at_;
};

// The player's pass over the channels, tick by tick at 1000 passes a
// second, with the clock held up by every register write. Entries are
// written as the model first reads them. It stops at the end of the song,
// or when every channel has read all it has.
void playModel(std::vector<MusicalWriter>& writers, const std::vector<int16_t>& enabled);

}  // namespace vorsel::compose
