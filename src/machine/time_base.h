// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The machine's time bases, each defined once:
//   machine time  microseconds since the machine started (bus time included:
//                 every port access costs 1 us of it);
//   sample time   frames of the card's output at kSampleRateHz: the frame of
//                 machine time t is floor(t * rate / 1 s), and everything
//                 written before t sounds from that frame on;
//   clock time    the program's seconds, as its 32-bit real: machine time
//                 in seconds, or the BIOS tick count (biosTicksAt) as
//                 seconds (VirtualPc::clockSeconds).
#include <cstdint>

namespace vorsel {

constexpr int kSampleRateHz = 44100;
constexpr uint64_t kMicrosecondsPerSecond = 1'000'000;

constexpr uint64_t frameAt(uint64_t time_us) { return time_us * kSampleRateHz / kMicrosecondsPerSecond; }
// The same at another output rate (the library's 48000, or the chip's own).
constexpr uint64_t frameAt(uint64_t time_us, int rate_hz) {
  return time_us * uint64_t(rate_hz) / kMicrosecondsPerSecond;
}
// An OPL2's own rate: its 3579545 Hz clock divided by 72, to the hertz.
constexpr int kOplNativeRateHz = 49716;

// The BIOS's time of day counts the ticks of the timer chip: its 1193182 Hz
// divided by 65536, a tick every 54.9 ms (18.2 a second). Whole ticks from
// the machine's start to time_us; the count goes on past 24 hours.
constexpr uint64_t kTimerInputHz = 1193182, kBiosTickDivisor = 65536;
constexpr uint64_t biosTicksAt(uint64_t time_us) {
  // time_us * 1193182 / 65536e6, split so that the product cannot overflow.
  constexpr uint64_t kPeriodUs = kBiosTickDivisor * kMicrosecondsPerSecond;
  return time_us / kPeriodUs * kTimerInputHz + time_us % kPeriodUs * kTimerInputHz / kPeriodUs;
}

}  // namespace vorsel
