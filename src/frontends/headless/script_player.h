// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// A script's events applied to the machine, each at the first pass at or
// after its time: the one way every host that plays a script (the headless
// runner, the tests' stepped host) applies them. Input reaches the mouse
// driver and the keyboard buffer, a screenshot or text dump is written from
// the VGA, a core or card switch reaches the machine, quit ends the program.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "frontends/headless/script.h"

namespace vorsel {

class VirtualPc;

// What a host does beyond the machine with an event it applied.
class ScriptEffects {
 public:
  virtual ~ScriptEffects() = default;
  // A screenshot or text dump could not be written.
  virtual void captureFailed(const std::string& error) = 0;
  // The machine switched its OPL core or card model (Opl or Card) at time_us.
  virtual void switched(uint64_t /*time_us*/, const ScriptEvent& /*event*/) {}
};

// Applies one event at time now_us.
void applyScriptEvent(const ScriptEvent& event, uint64_t now_us, VirtualPc& pc, ScriptEffects& effects);

class ScriptPlayer {
 public:
  ScriptPlayer() = default;
  // events: sorted by time, as parseScript gives them.
  explicit ScriptPlayer(std::vector<ScriptEvent> events) : events_(std::move(events)) {}
  // Applies every event due by now_us that is not applied yet.
  void applyDue(uint64_t now_us, VirtualPc& pc, ScriptEffects& effects);
  bool pending() const { return next_ < events_.size(); }
  // Starts over with other events.
  void replace(std::vector<ScriptEvent> events) { events_ = std::move(events), next_ = 0; }
  const std::vector<ScriptEvent>& events() const { return events_; }

 private:
  std::vector<ScriptEvent> events_;
  size_t next_ = 0;
};

}  // namespace vorsel
