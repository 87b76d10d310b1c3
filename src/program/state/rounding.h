// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// Every conversion of a real to an integer in the program rounds to the
// nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4).
#include <cmath>
#include <cstdint>

namespace vorsel {

inline int roundHalfEven(double value) {
  // Below 2^51 in magnitude, adding and taking away 1.5 * 2^52 leaves the
  // nearest integer, ties to even (the default rounding mode), as
  // nearbyint does, without the library call; the drawing primitives round
  // every coordinate they are given.
  constexpr double kRounder = 6755399441055744.0;
  if (std::fabs(value) < 0x1p51) return int((value + kRounder) - kRounder);
  return int(std::nearbyint(value));
}

}  // namespace vorsel
