// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The window's machine time: real monotonic time since the clock was made,
// from SDL's performance counter. Safe to read from any thread.
#include <SDL.h>

#include <cstdint>

namespace vorsel {

class MonotonicClock {
 public:
  MonotonicClock() : start_(SDL_GetPerformanceCounter()), frequency_(SDL_GetPerformanceFrequency()) {}
  uint64_t now_us() const {
    const uint64_t ticks = SDL_GetPerformanceCounter() - start_;
    return ticks / frequency_ * 1'000'000 + ticks % frequency_ * 1'000'000 / frequency_;
  }

 private:
  uint64_t start_, frequency_;
};

}  // namespace vorsel
