// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tools/compose/score_text.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace vorsel::compose {

// Turns score text into words and checks the forms of numbers and names. Tokens own copies of
// their text and carry columns counted from 1, so they outlive the line and errors can point into
// it.
Tokens tokenize(std::string_view line, int line_no) {
  Tokens out;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
      continue;
    }
    if (line[i] == '#') break;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    out.push_back({std::string(line.substr(start, i - start)), {line_no, int(start) + 1}});
  }
  return out;
}

std::optional<long> parseInteger(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::string text(s);
  char* end = nullptr;
  // strtol sets errno only on failure, so an old value would make a good number look out of range.
  errno = 0;
  long v = std::strtol(text.c_str(), &end, 0);
  // Refuses overflow and trailing characters, such as "12x".
  if (errno != 0 || end != text.c_str() + text.size()) return std::nullopt;
  // strtol with base 0 reads "010" as octal; scores mean decimal.
  if (text.size() > 1 && text[0] == '0' && text[1] != 'x' && text[1] != 'X')
    v = std::strtol(text.c_str(), nullptr, 10);
  return v;
}

bool isName(const std::string& s) {
  // The cast matters: a negative char passed to isalpha is undefined.
  if (s.empty() || !std::isalpha(uint8_t(s[0]))) return false;
  for (char ch : s)
    if (!std::isalnum(uint8_t(ch)) && ch != '_' && ch != '-') return false;
  return true;
}

}  // namespace vorsel::compose
