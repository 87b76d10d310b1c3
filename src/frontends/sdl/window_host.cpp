#include "frontends/sdl/window_host.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "frontends/sdl/display_loss.h"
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
  slot_base_us_ = clock_.now_us();
}

void WindowHost::endPass() {
  waitForSlot();
  const uint64_t now = clock_.now_us();
  if (now >= next_frame_us_) {
    next_frame_us_ += frame_period_us_;
    if (next_frame_us_ <= now) next_frame_us_ = now + frame_period_us_;
    present(false);
  }
  if (now >= next_events_us_) {
    next_events_us_ = now + kEventPeriodUs;
    takeEvents();
  }
}

void WindowHost::waitForSlot() {
  ++passes_;
  const uint64_t slot = slot_base_us_ + passes_ * 1'000'000 / pass_rate_hz_;
  const uint64_t now = clock_.now_us();
  if (slot >= now + kMinSleepUs) {
    std::this_thread::sleep_for(std::chrono::microseconds(slot - now));
  } else if (now > slot + kMaxBehindUs) {
    slot_base_us_ += now - slot;
  }
}

void WindowHost::takeEvents() {
  input_->beginPass();
  const ScreenArea area = window_.areaInWindow();
  WindowInput::Requests requests;
  bool held = false;
  if (held_event_) {
    held = !input_->apply(*held_event_, area, requests);
    if (!held) held_event_.reset();
  }
  SDL_Event event;
  while (!held && SDL_PollEvent(&event)) {
    if (!input_->apply(event, area, requests)) {
      held_event_ = event;
      held = true;
    }
    // A drop's name is ours to free; a drop is never held.
    if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT) SDL_free(event.drop.file);
  }
  // A display that went away closes the window: the program ends its own way.
  if (displayLost()) requests.close = true;
  if (!requests.dropped_file.empty()) pc_->handSong(requests.dropped_file);
  if (requests.next_opl_core) {
    const OplCore next = nextOplCore(pc_->oplCore());
    pc_->switchOplCore(next);
    std::fprintf(stderr, "vorsel: OPL core %s\n", oplCoreName(next));
  }
  if (requests.toggle_fullscreen) window_.toggleFullscreen();
  if (requests.redraw || requests.toggle_fullscreen) present(true);
  if (requests.close && !closing_) {
    // Once: the close action may itself run passes on its way out.
    closing_ = true;
    close_action_();
  }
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
