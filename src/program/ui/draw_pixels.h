// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// Helpers shared by the drawing primitives and the font: the conversion of a
// caller's real coordinate to a pixel, and a clipped filled rectangle.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "state/rounding.h"
#include "machine_face.h"

namespace vorsel {

// Far beyond the screen, yet small enough that sums and products of two
// coordinates stay exact in 64-bit integers. A NaN counts as far off-screen.
constexpr double kFarCoordinate = 1 << 24;

// A caller's real coordinate rounded half to even, after clamping it into
// +-kFarCoordinate (the original's coordinates were 16-bit: anything past
// that range lies off the screen either way).
inline int pixelCoordinate(double value) {
  if (!(value > -kFarCoordinate)) return -int(kFarCoordinate);
  if (value > kFarCoordinate) return int(kFarCoordinate);
  return roundHalfEven(value);
}

// count pixels of one row in one colour, eight at a time: the compiler's own
// expansion of a fill (rep stos) costs more than the stores for the rows the
// drawing primitives fill (24 pixels for a VU meter's row each pass).
inline void fillRow(uint8_t* row, size_t count, uint8_t colour) {
  const uint64_t eight = 0x0101010101010101ull * colour;
  size_t x = 0;
  for (; x + 8 <= count; x += 8) std::memcpy(row + x, &eight, 8);
  for (; x < count; ++x) row[x] = colour;
}

// Every pixel of the rectangle with corners (x1,y1) and (x2,y2), given in any
// order, edges included; the part off the screen is clipped.
inline void fillClippedBox(VideoMemory& vga, int x1, int y1, int x2, int y2, uint8_t colour) {
  const int left = std::max(std::min(x1, x2), 0), right = std::min(std::max(x1, x2), VideoMemory::kWidth - 1);
  const int top = std::max(std::min(y1, y2), 0), bottom = std::min(std::max(y1, y2), VideoMemory::kHeight - 1);
  if (left > right || top > bottom) return;
  uint8_t* row = vga.pixelRows(top, bottom) + size_t(top) * VideoMemory::kWidth + size_t(left);
  for (int y = top; y <= bottom; ++y, row += VideoMemory::kWidth) fillRow(row, size_t(right - left + 1), uint8_t(colour & 15));
}

}  // namespace vorsel
