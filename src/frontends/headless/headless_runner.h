// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The headless frontend: no window and no audio device, on a virtual clock,
// deterministic to the sample and the pixel for the same inputs.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "machine/card_events.h"
#include "frontends/command_line.h"
#include "frontends/headless/script.h"

namespace vorsel {

class Synth;
class VirtualPc;
struct Program;

// One headless run of the whole program, in-process: tests build one, run
// it and inspect the machine afterwards.
class HeadlessSession {
 public:
  // Whether the card's output is synthesized: only when an audio capture
  // needs it (--wav or --audio), unless asked for always (a test that
  // listens).
  enum class Mix { WhenCaptured, Always };
  // options.seconds must be set.
  HeadlessSession(const Options& options, std::vector<ScriptEvent> events, Mix mix = Mix::WhenCaptured);
  ~HeadlessSession();
  // Records every card event (in addition to any --io-log).
  void addCardObserver(CardEventObserver& observer);
  // Runs the program until it ends; returns its exit status. Every output
  // (the audio file and the stems included) is written up to the end of the
  // run.
  int run();
  VirtualPc& pc();
  // The synthesized output, null when the run has none (see Mix).
  Synth* mix();
  bool capturesFailed() const;
  // After run(): the machine time at which the run ended (the end of the
  // audio), and the song's end-of-song restarts until then.
  uint64_t endTimeUs() const;
  int songRestarts() const;
  // For tests that watch the program as it runs: called at the end of every
  // pass, after that pass's scripted events, with the running program. It
  // may check its state and give input through its machine.
  void setPassObserver(std::function<void(Program&, VirtualPc&)> observer);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Runs the whole program; returns the exit status: 2 for a malformed script
// or an output that would replace an input or another output, 128 + the
// signal for a run that SIGINT or SIGTERM ended (its outputs complete).
int runHeadless(const Options& options);

// What SIGINT and SIGTERM do: the running session ends at its next pass, as
// if its time limit had been reached there. Safe in a signal handler.
void requestHeadlessStop(int signal_number);

}  // namespace vorsel
