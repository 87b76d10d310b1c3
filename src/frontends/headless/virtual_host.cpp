// SPDX-License-Identifier: LGPL-2.1-or-later
#include "frontends/headless/virtual_host.h"

#include "machine/time_base.h"
#include "machine/virtual_pc.h"

namespace vorsel {

// Machine time is the sum of whole passes, bus time and finished real-time stretches, plus the
// running stretch while real time is on.
uint64_t VirtualHost::now_us() {
  const uint64_t virtual_us = passes_us_ + pc_->bus().bus_time_us() + real_time_us_;
  return in_real_time_ ? virtual_us + realTimeElapsed_us() : virtual_us;
}

void VirtualHost::beginRealTime() {
  real_time_start_ = std::chrono::steady_clock::now();
  in_real_time_ = true;
}

void VirtualHost::endRealTime() {
  // Added before the flag is cleared: realTimeElapsed_us gives 0 once in_real_time_ is false.
  real_time_us_ += realTimeElapsed_us();
  in_real_time_ = false;
}

void VirtualHost::endPass() {
  // Worked out from the count, so rounding never builds up: at 300 passes a second, pass 3 gives
  // 10000, not 3 * 3333.
  if (!in_real_time_) passes_us_ = ++passes_ * kMicrosecondsPerSecond / pass_rate_;
  passEnded(now_us(), in_real_time_ || passes_ % kPassesPerDrain == 0);
}

void VirtualHost::songRestarted() {
  const uint64_t now = now_us();
  restarts_us_.push_back(now);
  restarted(now);
}

uint64_t VirtualHost::realTimeElapsed_us() const {
  if (!in_real_time_) return 0;
  return uint64_t(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - real_time_start_)
          .count());
}

}  // namespace vorsel
