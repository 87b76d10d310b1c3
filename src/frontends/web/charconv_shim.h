// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// Emscripten 3.1.6's libc++ lacks std::to_chars for floating point. This
// gives the one form the program uses, correctly rounded like the standard
// one (musl's printf rounds exactly). Force-included where it is needed, in
// the web build only.
#include <charconv>
#include <cstdio>
#include <system_error>

namespace std {

inline to_chars_result to_chars(char* first, char* last, float value, chars_format format, int precision) {
  if (format != chars_format::scientific) return {last, errc::invalid_argument};
  const int length = snprintf(first, size_t(last - first), "%.*e", precision, double(value));
  if (length < 0 || length >= last - first) return {last, errc::value_too_large};
  return {first + length, errc{}};
}

}  // namespace std
