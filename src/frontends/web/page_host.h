// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The web page's Host, in the machine's worker: machine time is the page's
// real clock; every pass ends in a sleep until its slot (1 / pass rate
// apart), a blocking wait that costs no CPU, exactly as in the window; the
// page's input is taken every millisecond and a frame is published at 60 Hz
// when the picture changed. The program's polling loops block the worker,
// never the page's own thread, which draws, listens and plays on.
#include <cstdint>
#include <functional>
#include <optional>

#include "frontends/frame_image.h"
#include "frontends/web/page_input.h"
#include "machine/host.h"

namespace vorsel {

class VirtualPc;

class PageHost final : public Host {
 public:
  explicit PageHost(int pass_rate_hz);

  void attach(VirtualPc& pc);
  // Called at each frame's publication: the frontend tells the page what it
  // needs to know (the current song, the core).
  void setFrameListener(std::function<void()> listener) { frame_listener_ = std::move(listener); }

  void endPass() override;
  uint64_t now_us() override;

 private:
  // As in the window: past its slot by more than this, a pass gives up the
  // slots it missed; ahead of it by less, it does not sleep.
  static constexpr uint64_t kMaxBehindUs = 5'000;
  static constexpr uint64_t kMinSleepUs = 100;
  static constexpr uint64_t kEventPeriodUs = 1'000;
  static constexpr uint64_t kFramePeriodUs = 1'000'000 / 60;

  void waitForSlot();
  void present();

  VirtualPc* pc_ = nullptr;
  std::optional<PageInput> input_;
  FrameComposer composer_;
  std::function<void()> frame_listener_;
  const double start_us_;
  const uint64_t pass_rate_hz_;
  uint64_t passes_ = 0, slot_base_us_ = 0;
  uint64_t next_frame_us_ = 0, next_events_us_ = 0;
  bool shown_ = false;
};

}  // namespace vorsel
