// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The fade at the end of an export, the same for the headless captures and
// the library.
#include <cstdint>

namespace vorsel {

// Linear in amplitude, to silence: a frame r frames before the end (r = 1
// for the last) keeps (r - 1) / fade_frames of its level, so the last frame
// of the file is 0 and the frame before the fade keeps it whole. Rounded to
// the nearest, halves away from zero; integer arithmetic, so every machine
// writes the same bytes.
inline int16_t fadedSample(int16_t sample, uint64_t frames_before_end, uint64_t fade_frames) {
  if (fade_frames == 0 || frames_before_end > fade_frames) return sample;
  const int64_t numerator = int64_t(sample) * int64_t(frames_before_end == 0 ? 0 : frames_before_end - 1);
  const int64_t denominator = int64_t(fade_frames);
  const int64_t half = denominator / 2;
  return int16_t(numerator >= 0 ? (numerator + half) / denominator : -((-numerator + half) / denominator));
}

}  // namespace vorsel
