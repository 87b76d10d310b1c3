// SPDX-License-Identifier: LGPL-2.1-or-later
#include "frontends/sdl/window_host.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "frontends/machine_switch.h"
#include "frontends/sdl/close_watchdog.h"
#include "frontends/sdl/display_loss.h"
#include "frontends/song_check.h"
#include "machine/virtual_pc.h"

namespace vorsel {

WindowHost::WindowHost(Window& window, const MonotonicClock& clock, int pass_rate_hz)
    : window_(window),
      clock_(clock),
      pass_rate_hz_(uint64_t(pass_rate_hz)),
      frame_period_us_(1'000'000 / uint64_t(window.refreshRateHz())) {}

void WindowHost::attach(VirtualPc& pc) {
  pc_ = &pc;
  input_.emplace(pc);
  close_action_ = [this] { pc_->endProgram(0); };
  slot_base_us_ = awake_until_us_ = pass_us_ = clock_.now_us();
  pass_bus_us_ = pc.bus().bus_time_us();
  showMachineInTitle();
}

uint64_t WindowHost::now_us() {
  const uint64_t machine_us = pass_us_ + (pc_->bus().bus_time_us() - pass_bus_us_);
  return real_time_ ? std::max(machine_us, clock_.now_us()) : machine_us;
}

void WindowHost::endRealTime() {
  const uint64_t now = now_us();
  real_time_ = false;
  beginMachinePass(now);
}

// "vorsel - Sound Blaster 16 (OPL3) - nuked": the card the program plays on,
// and the core that renders its chip.
void WindowHost::showMachineInTitle() {
  window_.setTitle(std::string(Window::kTitle) + " - " + cardSpec(pc_->cardModel()).title + " - " +
                   oplCoreName(pc_->oplCore()));
}

void WindowHost::endPass() {
  uint64_t slot = slotOf(++passes_);
  if (slot > awake_until_us_ + kAheadUs) {
    uint64_t now = clock_.now_us();
    bool pumped = false;
    if (slot <= now + kAheadUs) {
      // Still within the lead: the batch goes on, or the machine is behind.
      if (now > slot + kMaxBehindUs) {
        slot_base_us_ += now - slot;
        slot = now;
      }
    } else {
      // Every pass of the lead has run: sleep until the next batch or frame
      // is due, or an event comes (its pass is the next one, and runs once
      // the lead allows it, at most one pass away).
      const bool wait_for_events = !held_event_;
      const uint64_t lead_start = slot - kAheadUs;
      now = sleepUntil(std::clamp(next_frame_us_, lead_start, lead_start + kBatchUs), wait_for_events);
      if (now < lead_start) now = sleepUntil(lead_start, false);
      // Waiting for events has just gathered every event there was.
      pumped = wait_for_events;
    }
    awake_until_us_ = now;
    beginMachinePass(slot);
    // Events first: a signal's or a lost display's request to close must
    // not wait behind a picture that a frozen display would never take.
    takeEvents(pumped);
    // The picture of the passes run so far, which are a little ahead.
    presentIfDue(now);
    return;
  }
  beginMachinePass(slot);
  if (held_event_) takeEvents(false);
}

void WindowHost::beginMachinePass(uint64_t time_us) {
  // Never earlier than a time already read: the bus time of a busy pass may
  // have taken the clock past the next slot.
  pass_us_ = std::max(time_us, now_us());
  pass_bus_us_ = pc_->bus().bus_time_us();
  input_->beginPass(pass_us_);
}

uint64_t WindowHost::sleepUntil(uint64_t until_us, bool wake_on_event) {
  for (;;) {
    const uint64_t now = clock_.now_us();
    if (now >= until_us) return now;
    const uint64_t wait_us = until_us - now;
    SDL_Event event;
    if (wake_on_event) {
      // Whole milliseconds, rounded up: one wake-up, at most a millisecond
      // late, which the passes' lead covers. SDL is pumped when the window
      // system sent something, and at least every kPumpEveryUs for its own
      // periodic work (the screen saver held off, a window's focus).
      const int wait_ms = int((wait_us + 999) / 1'000);
      const uint64_t pump_due = last_pump_us_ + kPumpEveryUs;
      const int until_pump_ms = now >= pump_due ? 0 : int((pump_due - now + 999) / 1'000);
      const std::optional<bool> came = waitForDisplayInput(std::min(wait_ms, until_pump_ms));
      if (!came) {
        if (SDL_WaitEventTimeout(&event, wait_ms)) woken_by_ = event;
        last_pump_us_ = clock_.now_us();
        return last_pump_us_;
      }
      const uint64_t woke = clock_.now_us();
      if (*came || woke >= pump_due) {
        SDL_PumpEvents();
        last_pump_us_ = woke;
        if (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) woken_by_ = event;
      }
      // Woken by the window system or the pump: the events are in SDL's
      // queue; else the wait may go on until its end.
      if (woken_by_ || woke >= until_us) return woke;
      continue;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(wait_us));
  }
}

void WindowHost::takeEvents(bool pumped) {
  const ScreenArea area = window_.areaInWindow();
  WindowInput::Requests requests;
  // False when the event must wait for a later pass.
  auto take = [&](const SDL_Event& event) {
    const bool applied = input_->apply(event, area, requests);
    if (!applied) held_event_ = event;
    // A drop's name is ours to free; a drop is never held.
    if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT) SDL_free(event.drop.file);
    return applied;
  };
  bool held = false;
  for (std::optional<SDL_Event>* waiting : {&held_event_, &woken_by_}) {
    if (held || !*waiting) continue;
    const SDL_Event event = **waiting;
    waiting->reset();
    held = !take(event);
  }
  // Each pump reads the window system's connection; once a batch is enough.
  if (!held && !pumped) SDL_PumpEvents();
  SDL_Event event;
  while (!held && SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) held = !take(event);
  // A display that went away, or SIGINT or SIGTERM, closes the window: the
  // program ends its own way.
  if (displayLost() || CloseWatchdog::endRequested()) requests.close = true;

  if (!requests.dropped_file.empty()) {
    // The program beeps at a file it cannot open; this says why.
    const std::string problem = songLoadProblem(requests.dropped_file, true);
    if (!problem.empty())
      std::fprintf(stderr, "vorsel: cannot open %s: %s\n", requests.dropped_file.c_str(), problem.c_str());
    pc_->handSong(requests.dropped_file);
  }
  if (requests.next_opl_core) switchMachine(*pc_, MachineSwitch::NextOplCore);
  if (requests.next_card_model) switchMachine(*pc_, MachineSwitch::NextCardModel);
  if (requests.next_opl_core || requests.next_card_model) showMachineInTitle();
  if (requests.toggle_fullscreen) window_.toggleFullscreen();
  if (requests.redraw) window_.updateSize();
  if (requests.redraw || requests.toggle_fullscreen) present(true);
  if (requests.close && !closing_) {
    // Once: the close action may itself run passes on its way out.
    closing_ = true;
    close_action_();
  }
}

void WindowHost::presentIfDue(uint64_t now) {
  if (now < next_frame_us_) return;
  next_frame_us_ += frame_period_us_;
  if (next_frame_us_ <= now) next_frame_us_ = now + frame_period_us_;
  present(false);
}

void WindowHost::present(bool forced) {
  const bool changed = composer_.update(pc_->vga(), pc_->mouse());
  if (forced || !shown_) {
    window_.presentWhole(composer_.image());
    shown_ = true;
  } else if (changed) {
    window_.presentRows(composer_.image(), composer_.changed());
  }
}

}  // namespace vorsel
