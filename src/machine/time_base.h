// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The machine's time bases, each defined once:
//   machine time  microseconds since the machine started (bus time included:
//                 every port access costs 1 us of it);
//   sample time   frames of the card's output at kSampleRateHz: the frame of
//                 machine time t is floor(t * rate / 1 s), and everything
//                 written before t sounds from that frame on;
//   clock time    the program's seconds, as its 32-bit real.
#include <cstdint>

namespace vorsel {

constexpr int kSampleRateHz = 44100;
constexpr uint64_t kMicrosecondsPerSecond = 1'000'000;

constexpr uint64_t frameAt(uint64_t time_us) { return time_us * kSampleRateHz / kMicrosecondsPerSecond; }

}  // namespace vorsel
