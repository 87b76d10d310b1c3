#pragma once
// The window's Host: machine time is real time; every pass ends in a sleep
// until the pass's slot (1 / pass rate apart, never a busy wait), the
// window's events are taken every millisecond, and a frame is presented at
// the display's refresh rate when the picture changed.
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
  WindowHost(Window& window, const MonotonicClock& clock, int pass_rate_hz);

  // Before the program runs.
  void attach(VirtualPc& pc);
  // What closing the window does: run once, from inside a pass, it must end
  // the program (through VirtualPc::endProgram). Until one is set, closing
  // ends the run with status 0.
  void setCloseAction(std::function<void()> action) { close_action_ = std::move(action); }

  void endPass() override;
  uint64_t now_us() override { return clock_.now_us(); }

 private:
  // Past its slot by more than this, a pass gives up the slots it missed
  // rather than rushing through them.
  static constexpr uint64_t kMaxBehindUs = 5'000;
  // Ahead of its slot by less than this, a pass does not sleep: at high pass
  // rates passes then run in short batches between sleeps.
  static constexpr uint64_t kMinSleepUs = 100;
  static constexpr uint64_t kEventPeriodUs = 1'000;

  void waitForSlot();
  void takeEvents();
  void present(bool forced);

  Window& window_;
  const MonotonicClock& clock_;
  VirtualPc* pc_ = nullptr;
  std::optional<WindowInput> input_;
  std::optional<SDL_Event> held_event_;  // waits for the next pass
  FrameComposer composer_;
  std::function<void()> close_action_;
  const uint64_t pass_rate_hz_;
  uint64_t passes_ = 0, slot_base_us_ = 0;
  uint64_t frame_period_us_, next_frame_us_ = 0, next_events_us_ = 0;
  bool shown_ = false;  // the first frame is shown whole
  bool closing_ = false;
};

}  // namespace vorsel
