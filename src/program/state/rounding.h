#pragma once
// Every conversion of a real to an integer in the program rounds to the
// nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4).
#include <cmath>
#include <cstdint>

namespace vorsel {

inline int roundHalfEven(double value) {
  double r = std::nearbyint(value);  // the default rounding mode is to nearest, ties to even
  return int(r);
}

}  // namespace vorsel
