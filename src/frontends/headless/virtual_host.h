// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The virtual clock every run without a window keeps, the headless
// runner's and the library's alike: each pass (an input poll) advances it by
// 1 / pass rate and each port access by its microsecond of bus time; while
// the command interpreter runs, passes take the wall clock's time instead.
// It also says where the synthesizer's samples are taken (the drain
// points) and keeps the song's restarts.
#include <chrono>
#include <cstdint>
#include <vector>

#include "machine/host.h"

namespace vorsel {

class VirtualPc;

class VirtualHost : public Host {
 public:
  // Samples are taken at the end of every 256th pass (and of every pass in
  // real time). Not every core gives the same samples for another partition
  // of the same frames (DOSBox's does not), so every run takes them at the
  // same points.
  static constexpr uint64_t kPassesPerDrain = 256;

  explicit VirtualHost(int pass_rate) : pass_rate_(uint64_t(pass_rate)) {}
  void attach(VirtualPc& pc) { pc_ = &pc; }

  // Read at every port write to the card: the passes' part is worked out
  // once a pass, and the wall clock is read only in real time.
  uint64_t now_us() override;
  void beginRealTime() override;
  void endRealTime() override;
  void endPass() final;
  void songRestarted() final;

  // The machine times of the song's end-of-song restarts so far.
  const std::vector<uint64_t>& restartTimes() const { return restarts_us_; }

 protected:
  // At the end of every pass, at machine time now_us; drain_point: the
  // samples up to now are to be taken.
  virtual void passEnded(uint64_t now_us, bool drain_point) = 0;
  // After a restart at now_us was recorded.
  virtual void restarted(uint64_t /*now_us*/) {}
  VirtualPc& pc() { return *pc_; }

 private:
  uint64_t realTimeElapsed_us() const;

  uint64_t pass_rate_;
  VirtualPc* pc_ = nullptr;
  uint64_t passes_ = 0, passes_us_ = 0;
  bool in_real_time_ = false;
  std::chrono::steady_clock::time_point real_time_start_;
  uint64_t real_time_us_ = 0;  // spent in earlier real-time stretches
  std::vector<uint64_t> restarts_us_;
};

}  // namespace vorsel
