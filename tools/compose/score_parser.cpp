// SPDX-License-Identifier: LGPL-2.1-or-later
// The score text: directive lines (a keyword first) and channel lines
// ("N:" first), and what must hold once the whole text is read.
#include "tools/compose/score_parser.h"

#include <cctype>

namespace vorsel::compose {

ParsedScore ScoreParser::parse() {
  int line_no = 0;
  size_t at = 0;
  while (at <= text_.size()) {
    size_t end = text_.find('\n', at);
    if (end == std::string_view::npos) end = text_.size();
    std::string_view line = text_.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++line_no;
    Tokens tokens = tokenize(line, line_no);
    if (!tokens.empty()) parseLine(tokens);
    if (end == text_.size()) break;
    at = end + 1;
  }
  // A text that ends with a line break has no line after it.
  const bool ends_with_break = !text_.empty() && text_.back() == '\n';
  finish(ends_with_break && line_no > 1 ? line_no - 1 : line_no);
  return std::move(score_);
}

void ScoreParser::parseLine(Tokens& tokens) {
  const std::string& first = tokens[0].text;
  size_t colon = first.find(':');
  if (colon != std::string::npos && colon > 0 && std::isdigit(uint8_t(first[0]))) {
    channelLine(tokens, colon);
    return;
  }
  directive(tokens);
}

bool ScoreParser::headerReady(Location at) {
  if (!have_version_) {
    d_.error(at, "the score must begin with 'vorsel VERSION' (for example 'vorsel 1.11')");
    have_version_ = true;  // said once
    return false;
  }
  if (score_.channels == 0) {
    d_.error(at, "'channels N' must come before this line");
    score_.channels = -1;
    return false;
  }
  return score_.channels > 0;
}

int ScoreParser::channelNumber(const Token& tok) {
  auto n = parseInteger(tok.text);
  if (!n || *n < 1 || *n > score_.channels) {
    d_.error(tok.at, "no channel " + tok.text + ": this score has channels 1 to " + std::to_string(score_.channels));
    return -1;
  }
  return int(*n - 1);
}

void ScoreParser::finish(int last_line) {
  if (!have_version_) {
    d_.error({1, 1}, "the score must begin with 'vorsel VERSION' (for example 'vorsel 1.11')");
    return;
  }
  if (score_.channels == 0) {
    d_.error({last_line, 1}, "the score has no 'channels N' line");
    return;
  }
  if (score_.channels < 0) return;
  for (int c = 0; c < score_.channels; ++c) {
    const Voice& v = voices_[size_t(c)];
    // A channel whose 'instrument' line was refused has had its error.
    if (!have_instrument_[size_t(c)] && !instrument_failed_[size_t(c)])
      d_.error(channels_at_, "channel " + std::to_string(c + 1) + " has no instrument (add 'instrument " +
                                 std::to_string(c + 1) + " piano', or another patch)");
    if (v.full) continue;  // it has had its error; its later repeats and ties were cut short
    if (v.tie_index >= 0) d_.error(v.tie_at, "a tie '~' must be followed by the same note");
    if (!v.repeats.empty()) d_.error(v.repeats.back().at, "this '|:' has no ':|' to close it");
  }
}

ParsedScore parseScore(std::string_view text, Diagnostics& diagnostics) {
  return ScoreParser(text, diagnostics).parse();
}

}  // namespace vorsel::compose
