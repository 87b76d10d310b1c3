// SPDX-License-Identifier: LGPL-2.1-or-later
// Bars, repeats and endings. A bar is checked against the time signature
// when both its bar lines are plain ones (so a pick-up bar or one cut by a
// repeat sign may be short) and never when it is too long. A repeat copies
// its events as often as it plays, bounded by what a song can store.
#include "tools/compose/score_parser.h"

namespace vorsel::compose {

void ScoreParser::barItem(ItemReader& r) {
  const Token& tok = r.token();
  const std::string& s = tok.text;
  if (s == "|:") {
    barLine(tok, BarEdge::Other);
    openRepeat(tok);
  } else if (s.starts_with(":|")) {
    barLine(tok, BarEdge::Other);
    closeRepeat(tok);
  } else if (s == "[1") {
    barLine(tok, BarEdge::Other, false);
    firstEnding(tok);
  } else if (s == "[2") {
    barLine(tok, BarEdge::Other, false);
    if (!voice().ending_two_allowed) d_.error(tok.at, "'[2' must follow the ':|' that closes a '[1' ending");
    voice().ending_two_allowed = false;
  } else {
    barLine(tok, BarEdge::Plain);
  }
}

void ScoreParser::barLine(const Token& tok, BarEdge edge, bool is_bar_end) {
  Voice& v = voice();
  if (is_bar_end && time_.n > 0 && !v.bar_untimed && v.bar.exact && !score_.exact) {
    const bool complete = v.bar == time_;
    const bool long_bar = time_.less(v.bar);
    const bool both_plain = v.bar_from == BarEdge::Plain && edge == BarEdge::Plain;
    const bool empty = v.bar.n == 0;
    if (!complete && !empty && (long_bar || both_plain))
      d_.error(tok.at, "bar " + std::to_string(v.bar_number) + " of channel " + std::to_string(channel_ + 1) +
                           " lasts " + v.bar.text() + ", but the time is " + time_text_);
  }
  if (is_bar_end && v.bar.n != 0) ++v.bar_number;
  v.bar = Frac{0, 1};
  v.bar_untimed = false;
  v.bar_from = edge;
}

void ScoreParser::openRepeat(const Token& tok) { voice().repeats.push_back({events().size(), std::nullopt, tok.at}); }

void ScoreParser::firstEnding(const Token& tok) {
  Voice& v = voice();
  if (v.repeats.empty()) v.repeats.push_back({v.repeat_floor, std::nullopt, tok.at});
  v.repeats.back().ending = events().size();
}

// ":|" plays the part since its "|:" (or the last ":|") twice, ":|N" N times;
// ":|:" closes one repeat and opens the next.
void ScoreParser::closeRepeat(const Token& tok) {
  Voice& v = voice();
  std::string count_text = tok.text.substr(2);
  bool reopen = false;
  if (count_text == ":") {
    reopen = true;
    count_text.clear();
  }
  long times = 2;
  if (!count_text.empty()) {
    auto n = parseInteger(count_text);
    if (!n || *n < 2 || *n > 99) {
      d_.error(shifted(tok.at, 2), "':|N' plays the repeated part N times in all, N from 2 to 99");
      return;
    }
    times = *n;
  }
  Repeat r = v.repeats.empty() ? Repeat{v.repeat_floor, std::nullopt, tok.at} : v.repeats.back();
  if (!v.repeats.empty()) v.repeats.pop_back();
  if (r.ending && times != 2) {
    d_.error(shifted(tok.at, 2), "a repeat with a '[1' ending plays twice");
    return;
  }
  std::vector<Event>& ev = events();
  const size_t stop = r.ending.value_or(ev.size());
  std::vector<Event> part(ev.begin() + long(r.start), ev.begin() + long(stop));
  if (!roomFor(long(part.size()) * (times - 1), tok.at)) return;
  for (long k = 1; k < times; ++k) ev.insert(ev.end(), part.begin(), part.end());
  v.repeat_floor = ev.size();
  v.ending_two_allowed = r.ending.has_value();
  if (reopen) openRepeat(tok);
}

// Nearly every event becomes one entry or more (a gap and a rest after a
// rest are the exceptions), so a channel of more events than a song stores
// entries is an error at the item that makes it so, and takes no more.
bool ScoreParser::roomFor(long events, Location at) {
  Voice& v = voice();
  if (v.full) return false;
  if (long(score_.events[size_t(channel_)].size()) + events <= kMaxNoteStreamEntries) return true;
  v.full = true;
  d_.error(at, "channel " + std::to_string(channel_ + 1) + " grows past the " +
                   std::to_string(kMaxNoteStreamEntries) + " entries a song stores (repeats and phrases included)");
  return false;
}

}  // namespace vorsel::compose
