// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// A length as a fraction of a whole note. A sum too fine for 64 bits (a bar
// of many unrelated tuplets) is marked inexact instead of overflowing, and
// such a bar is not checked against the time.
#include <cstdint>
#include <numeric>
#include <string>

namespace vorsel::compose {

struct Frac {
  int64_t n = 0, d = 1;
  bool exact = true;
  Frac() = default;
  Frac(int64_t num, int64_t den) : n(num), d(den) {
    int64_t g = std::gcd(n, d);
    if (g > 1) n /= g, d /= g;
  }
  Frac operator+(Frac o) const {
    const int64_t g = std::gcd(d, o.d);
    int64_t left, right, num, den;
    if (!exact || !o.exact || __builtin_mul_overflow(n, o.d / g, &left) ||
        __builtin_mul_overflow(o.n, d / g, &right) || __builtin_add_overflow(left, right, &num) ||
        __builtin_mul_overflow(d / g, o.d, &den)) {
      Frac inexact;
      inexact.exact = false;
      return inexact;
    }
    return Frac(num, den);
  }
  bool operator==(const Frac& o) const = default;
  bool less(Frac o) const { return __int128(n) * o.d < __int128(o.n) * d; }
  std::string text() const { return std::to_string(n) + "/" + std::to_string(d); }
};

}  // namespace vorsel::compose
