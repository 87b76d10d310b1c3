// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The files a headless run writes, as one list: each output's file is made
// (beside its name) before the program starts, and written whole, under its
// name, once the run has ended. An output that fails to begin ends the run
// before it starts, and the others' files go with it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "captures/audio_file.h"
#include "frontends/command_line.h"
#include "machine/card_events.h"

namespace vorsel {

class Vga;

// How the run ended, for the outputs that describe it.
struct RunEnd {
  uint64_t end_us = 0;     // the end of the run's audio
  std::string track_name;  // the song's file name, for tags
  int song_channels = 0;   // of the song loaded last
  const Vga* vga = nullptr;
  // When the run ended at the song's N-th restart (--loops N, 2 or more):
  // its last pass, from the restart before as machine times, for a player to
  // loop; equal (0) when the run holds no such loop.
  uint64_t loop_start_us = 0, loop_end_us = 0;
};

class RunOutput : public CardEventObserver {
 public:
  // Which card events the output is given: none, every one, or those of
  // the run (up to its end) only.
  enum class Events { None, All, WithinRun };

  virtual Events events() const { return Events::None; }
  void onCardEvent(const CardEvent&) override {}
  // The mix switched OPL cores, or card models, at time_us.
  virtual void switchCore(uint64_t /*time_us*/, OplCore /*core*/) {}
  virtual void switchCard(uint64_t /*time_us*/, CardModel /*card*/) {}
  // The song came to its restarts-th end-of-song restart at time_us.
  virtual void songRestarted(uint64_t /*time_us*/, int /*restarts*/) {}
  // The audio of the run, for the output that writes it; null for others.
  virtual AudioFile* audio() { return nullptr; }

  // Before the program starts.
  virtual bool begin(std::string& error) = 0;
  // After it has ended.
  virtual bool finish(const RunEnd& end, std::string& error) = 0;
};

// The outputs that the options ask for, in the order they are finished.
std::vector<std::unique_ptr<RunOutput>> runOutputsFor(const Options& options);

}  // namespace vorsel
