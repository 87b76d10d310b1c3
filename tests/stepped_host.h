// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The one host of the tests, the benchmarks and the fuzz targets. Time moves
// only when the program polls: every pass adds a fixed step, and the bus time
// of the port accesses made so far is added on top, so that the card's
// timers and the program's delay reads behave as on the real machine.
// Input can come per pass (mouse steps) or by time (a headless script), and
// a hook sees every pass.
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "frontends/headless/script.h"
#include "frontends/headless/script_player.h"
#include "machine/virtual_pc.h"
#include "state/program.h"

namespace vorsel::testing {

struct MouseStep {
  int16_t x, y;
  bool left;
};

struct SteppedHost : Host {
  explicit SteppedHost(uint64_t step_us = 1000) : step_us(step_us) {}
  uint64_t step_us;
  uint64_t offset_us = 0;  // added to every reading
  uint64_t passes = 0;
  VirtualPc* pc = nullptr;  // whose bus time counts and who takes the input; none: time is passes and offset

  std::deque<MouseStep> steps;  // one per pass; the last one stays in effect
  ScriptPlayer script;  // each event at the first pass at or after its time
  std::vector<std::pair<uint64_t, std::function<void()>>> actions;  // run once at their time
  uint64_t end_us = std::numeric_limits<uint64_t>::max();  // the program ends at the first pass from then
  std::function<void()> onPass;

  uint64_t now_us() override { return offset_us + passes * step_us + (pc ? pc->bus().bus_time_us() : 0); }
  void endPass() override {
    ++passes;
    if (!steps.empty()) {
      pc->mouse().moveTo(steps.front().x, steps.front().y);
      pc->mouse().setButtons(steps.front().left, false);
      steps.pop_front();
    }
    // Only what is timed reads the clock: the benchmarks' passes stay cheap.
    if (script.pending() || !actions.empty() || end_us != kNever) applyTimed();
    if (onPass) onPass();
  }

 private:
  static constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

  void applyTimed() {
    const uint64_t now = now_us();
    if (script.pending()) {
      if (!pc) stop("a script event without a machine to apply it to");
      script.applyDue(now, *pc, loud);
    }
    for (auto& [at_us, action] : actions)
      if (action && at_us <= now) std::exchange(action, nullptr)();
    if (now >= end_us) pc->endProgram(0);
  }
  // The headless runner's way with every event; what cannot be done stops
  // the test at once, loudly, instead of passing without it.
  [[noreturn]] static void stop(const std::string& why) {
    std::fprintf(stderr, "SteppedHost: %s\n", why.c_str());
    std::abort();
  }
  struct Loud : ScriptEffects {
    void captureFailed(const std::string& error) override { stop(error); }
  } loud;
};

// A machine and a program on a stepped host, without start-up: for driving
// one routine at a time.
struct SteppedMachine {
  explicit SteppedMachine(MachineConfig config = {}, uint64_t step_us = 1000)
      : host(step_us), pc(config, host), program(pc) {
    host.pc = &pc;
    program.FmBasePort = config.card_base;
  }
  // The card's output goes to audio instead of the machine's own Synth.
  SteppedMachine(MachineConfig config, AudioSink& audio) : host(1000), pc(config, host, audio), program(pc) {
    host.pc = &pc;
    program.FmBasePort = config.card_base;
  }
  SteppedHost host;
  VirtualPc pc;
  Program program;
};

}  // namespace vorsel::testing
