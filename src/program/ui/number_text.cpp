// SPDX-License-Identifier: LGPL-2.1-or-later
#include "ui/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace vorsel {

namespace {

// The digits of a positive finite value rounded to 7 significant digits,
// without trailing zeros, and its decimal exponent: value = d.ddd x 10^e.
void significantDigits(float value, std::string& digits, int& exponent) {
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 6);
  std::string text(buffer, result.ptr);  // d.ddddddE±xx
  size_t e = text.find('e');
  exponent = std::atoi(text.c_str() + e + 1);
  digits = text.substr(0, 1) + text.substr(2, e - 2);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
}

std::string twoDigitExponent(int exponent) {
  std::string text = exponent < 0 ? "-" : "+";
  int magnitude = std::abs(exponent);
  if (magnitude < 10) text += '0';
  return text + std::to_string(magnitude);
}

}  // namespace

std::string numberText(int16_t value) {
  return (value < 0 ? "" : " ") + std::to_string(value);
}

std::string numberText(float value) {
  const std::string sign = std::signbit(value) && value != 0.0f ? "-" : " ";
  if (std::isnan(value)) return " NaN";
  if (std::isinf(value)) return sign + "INF";
  if (value == 0.0f) return " 0";

  std::string digits;
  int e = 0;
  significantDigits(std::fabs(value), digits, e);
  const int count = int(digits.size());

  // Plain form whenever it needs no more than 7 digits, else the scaled
  // form with a two-digit exponent (1E+07, 1.5E-08).
  if (e >= 0 && e < 7) {
    if (count <= e + 1) return sign + digits + std::string(size_t(e + 1 - count), '0');
    return sign + digits.substr(0, size_t(e + 1)) + "." + digits.substr(size_t(e + 1));
  }
  if (e < 0 && -e - 1 + count <= 7) return sign + "." + std::string(size_t(-e - 1), '0') + digits;
  std::string mantissa = count == 1 ? digits : digits.substr(0, 1) + "." + digits.substr(1);
  return sign + mantissa + "E" + twoDigitExponent(e);
}

}  // namespace vorsel
