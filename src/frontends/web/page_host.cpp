// SPDX-License-Identifier: LGPL-2.1-or-later
#include "frontends/web/page_host.h"

#include "frontends/web/page_link.h"
#include "machine/virtual_pc.h"

namespace vorsel {

// The start is read once and published, so the page counts time from the same zero as now_us().
PageHost::PageHost(int pass_rate_hz) : start_us_(page::nowUs()), pass_rate_hz_(uint64_t(pass_rate_hz)) {
  page::publishClockStart(start_us_);
}

// Must run before the first endPass(), which uses both pc_ and input_. Slots count from here, so
// time spent since construction is not taken for missed passes.
void PageHost::attach(VirtualPc& pc) {
  pc_ = &pc;
  input_.emplace(pc);
  slot_base_us_ = now_us();
}

uint64_t PageHost::now_us() {
  const double elapsed = page::nowUs() - start_us_;
  // Converting a negative double to an unsigned integer is undefined, so a reading before the
  // start counts as 0.
  return elapsed > 0 ? uint64_t(elapsed) : 0;
}

void PageHost::endPass() {
  waitForSlot();
  const uint64_t now = now_us();
  if (now >= next_events_us_) {
    // Counted from now, not from the last due time, so calls of takeEvents() stay at least 1 ms
    // apart, which its count of calls relies on.
    next_events_us_ = now + kEventPeriodUs;
    input_->takeEvents(now);
  }
  if (now >= next_frame_us_) {
    next_frame_us_ += kFramePeriodUs;
    // After a stall the schedule restarts from now instead of publishing a burst of overdue
    // frames.
    if (next_frame_us_ <= now) next_frame_us_ = now + kFramePeriodUs;
    present();
  }
}

void PageHost::waitForSlot() {
  ++passes_;
  // Multiplying the total before dividing keeps rounding from adding up: at 300 passes a second,
  // pass 1 is due at 3333 us and pass 300 at exactly 1000000.
  const uint64_t slot = slot_base_us_ + passes_ * 1'000'000 / pass_rate_hz_;
  const uint64_t now = now_us();
  if (slot >= now + kMinSleepUs) {
    page::sleepUs(double(slot - now));
  } else if (now > slot + kMaxBehindUs) {
    // Moving the base by the lateness puts the next slot one period from now. A pass late by 5 ms
    // or less leaves the base alone, and later passes catch up by not sleeping.
    slot_base_us_ += now - slot;
  }
}

void PageHost::present() {
  const bool changed = composer_.update(pc_->vga(), pc_->mouse());
  const FrameImage& image = composer_.image();
  if (!shown_ || changed) {
    page::beginFrame();
    // The first frame sends every row whatever the composer says changed, as nothing has been
    // published yet.
    if (!shown_) {
      page::publishRows(image.argb.data(), image.height, 0, image.height);
      shown_ = true;
    } else {
      for (const RowSpan& rows : composer_.changed())
        page::publishRows(image.argb.data(), image.height, rows.first, rows.end);
    }
    page::endFrame();
  }
  // Runs even when the picture is unchanged, so a new song or core and pending log rows still
  // reach the page.
  if (frame_listener_) frame_listener_();
}

}  // namespace vorsel
