// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The words of a score: a line is split at blanks into tokens, each with
// its place; a "#" that begins a word starts a comment, so "C#4" is a note.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/compose/compose.h"

namespace vorsel::compose {

struct Token {
  std::string text;
  Location at;
};
using Tokens = std::vector<Token>;

Tokens tokenize(std::string_view line, int line_no);

// The place `by` characters into a token.
inline Location shifted(Location at, size_t by) { return {at.line, at.column + int(by)}; }

// A whole decimal or 0x hexadecimal number ("010" is ten, not octal).
std::optional<long> parseInteger(std::string_view s);

// A name of a phrase or patch: a letter, then letters, digits, '_' or '-'.
bool isName(const std::string& s);

}  // namespace vorsel::compose
