// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The window's Host. Pass k is due at its slot, k / pass rate after the
// start, and machine time during it is that slot (plus the bus time of its
// port accesses, as headless): the passes, their polls and their clock
// values are those of a pass every 1 / pass rate, however they are run.
// They are run ahead of the real clock, in batches: a wake-up runs, back to
// back, every pass whose slot is at most kAheadUs away, so the card's writes
// reach the audio thread before their time; the thread then sleeps until a
// frame is due or the lead is down to kAheadUs - kBatchUs, and wakes at once
// when an event comes. Events are taken once a batch and reach the program
// at the first pass not yet run; a frame is presented on waking, at the
// display's refresh rate, when the picture changed. Never a busy wait.
#include <SDL.h>

#include <cstdint>
#include <functional>
#include <optional>

#include "machine/host.h"
#include "frontends/frame_image.h"
#include "frontends/sdl/monotonic_clock.h"
#include "frontends/sdl/window.h"
#include "frontends/sdl/window_input.h"

namespace vorsel {

class VirtualPc;

class WindowHost final : public Host {
 public:
  // The passes run at most this far ahead of the real clock, and at least
  // kAheadUs - kBatchUs ahead once a batch has run: the card's writes are
  // queued before their time, so the audio's latency need not cover the
  // main thread's sleep, and a wake-up up to that lead late costs no sound.
  // An event reaches the program at most kAheadUs after it came.
  static constexpr uint64_t kAheadUs = 21'000;
  // The passes a wake-up runs: about 1 / kBatchUs wake-ups a second.
  static constexpr uint64_t kBatchUs = 17'000;
  // What the audio's latency keeps beyond a device buffer for a wake-up
  // later than the lead: with it a wake-up up to kAheadUs - kBatchUs +
  // kLateWakeUpUs + 3.4 ms late (11.4 ms) costs no sound.
  static constexpr uint64_t kLateWakeUpUs = 4'000;

  WindowHost(Window& window, const MonotonicClock& clock, int pass_rate_hz);

  // Before the program runs.
  void attach(VirtualPc& pc);
  // What closing the window does: run once, from inside a pass, it must end
  // the program (through VirtualPc::endProgram). Until one is set, closing
  // ends the run with status 0.
  void setCloseAction(std::function<void()> action) { close_action_ = std::move(action); }

  void endPass() override;
  uint64_t now_us() override;
  // The command interpreter's output and the user's keys meet in real time.
  void beginRealTime() override { real_time_ = true; }
  void endRealTime() override;

 private:
  // Past its slot by more than this, a pass gives up the slots it missed
  // rather than rushing through them.
  static constexpr uint64_t kMaxBehindUs = 5'000;
  // SDL's pump runs at least this often while the window system sends
  // nothing.
  static constexpr uint64_t kPumpEveryUs = 250'000;

  uint64_t slotOf(uint64_t pass) const { return slot_base_us_ + pass * 1'000'000 / pass_rate_hz_; }
  // Sleeps until the real clock reaches until_us, or until an event comes
  // when wake_on_event (the event is kept for takeEvents). Returns the time.
  uint64_t sleepUntil(uint64_t until_us, bool wake_on_event);
  // pumped: SDL has just gathered the window system's events.
  void takeEvents(bool pumped);
  void presentIfDue(uint64_t now);
  void showMachineInTitle();
  void present(bool forced);
  void beginMachinePass(uint64_t time_us);

  Window& window_;
  const MonotonicClock& clock_;
  VirtualPc* pc_ = nullptr;
  std::optional<WindowInput> input_;
  std::optional<SDL_Event> held_event_;   // waits for a later pass
  std::optional<SDL_Event> woken_by_;     // the event that ended a sleep
  FrameComposer composer_;
  std::function<void()> close_action_;
  const uint64_t pass_rate_hz_;
  uint64_t passes_ = 0, slot_base_us_ = 0;
  uint64_t awake_until_us_ = 0;  // the real time last read: slots up to kAheadUs past it run
  uint64_t pass_us_ = 0, pass_bus_us_ = 0;  // the pass's machine time and the bus time at its start
  uint64_t frame_period_us_, next_frame_us_ = 0;
  uint64_t last_pump_us_ = 0;
  bool real_time_ = false;
  bool shown_ = false;  // the first frame is shown whole
  bool closing_ = false;
};

}  // namespace vorsel
