// SPDX-License-Identifier: LGPL-2.1-or-later
// Channel lines: "N:" and the items after it, with phrases expanded where
// they are named. Each kind of item is read by its own function.
#include <algorithm>
#include <cctype>

#include "tools/compose/score_parser.h"

namespace vorsel::compose {

namespace {

// These tests look at the first character without checking the length, so an item's text must not
// be empty. They also overlap: "end", "block", "fb" and "gap" begin with note letters, and isNote
// looks at nothing but that letter. The table in parseItems therefore has to try the keywords
// before notes.
bool isPhrase(std::string_view s) { return s[0] == '$'; }
bool isBar(std::string_view s) {
  return s == "|" || s == "||" || s == "|]" || s == "|:" || s.starts_with(":|") || s == "[1" || s == "[2";
}
bool isEnd(std::string_view s) { return s == "end"; }
bool isEmpty(std::string_view s) { return s == "_" || s.starts_with("_*"); }
bool isExactEntry(std::string_view s) { return s == "len" || s == "block" || s == "raw"; }
bool isRegister(std::string_view s) { return s == "wave" || s == "fb"; }
bool isGap(std::string_view s) { return s == "gap"; }
bool isRest(std::string_view s) { return s[0] == 'r' && (s.size() == 1 || s[1] == '/' || s[1] == ':'); }
bool isNote(std::string_view s) { return letterPitchClass(char(std::toupper(uint8_t(s[0])))) >= 0; }
bool isAnything(std::string_view) { return true; }

}  // namespace

// Text glued to the colon becomes the first item, with its location moved past the colon: "2:C4"
// gives the number "2" and the item "C4" two columns on. channel_ changes only once the number is
// accepted, so a bad number drops the whole line and leaves the channel as it was.
void ScoreParser::channelLine(Tokens& t, size_t colon) {
  if (!headerReady(t[0].at)) return;
  any_channel_line_ = true;
  Token first = t[0];
  Token number{first.text.substr(0, colon), first.at};
  int c = channelNumber(number);
  if (c < 0) return;
  std::string rest = first.text.substr(colon + 1);
  Tokens items;
  if (!rest.empty()) items.push_back({rest, shifted(first.at, colon + 1)});
  items.insert(items.end(), t.begin() + 1, t.end());
  channel_ = c;
  parseItems(items);
}

// Runs again from phraseItem for a phrase's items, so items_read_ counts across all nesting
// levels. A reader may move r.at past the value it takes, and the loop then goes on after that
// value.
void ScoreParser::parseItems(const Tokens& items) {
  struct Rule {
    bool (*matches)(std::string_view);
    void (ScoreParser::*read)(ItemReader&);
  };
  // In this order: the first rule that matches reads the item.
  static constexpr Rule kRules[] = {
      {isPhrase, &ScoreParser::phraseItem},        {isBar, &ScoreParser::barItem},
      {isEnd, &ScoreParser::endItem},              {isEmpty, &ScoreParser::emptyItem},
      {isExactEntry, &ScoreParser::exactEntryItem}, {isRegister, &ScoreParser::registerItem},
      {isGap, &ScoreParser::gapItem},              {isRest, &ScoreParser::restItem},
      {isNote, &ScoreParser::noteItem},            {isAnything, &ScoreParser::unknownItem},
  };
  for (ItemReader r{items}; r.at < items.size(); ++r.at) {
    // Phrases that use each other twice over grow exponentially; past this
    // many items no song could hold them anyway.
    if (++items_read_ > kMaxItemsRead) {
      // The equality reports the limit once, although the enclosing calls may pass it too as they
      // unwind.
      if (items_read_ == kMaxItemsRead + 1)
        d_.error(r.token().at, "the phrases expand to more than " + std::to_string(kMaxItemsRead) +
                                   " items: far more than a song holds");
      return;
    }
    const std::string& s = r.token().text;
    // isAnything closes the table, so find_if always has a rule to return and the result can be
    // dereferenced.
    const Rule& rule = *std::find_if(std::begin(kRules), std::end(kRules), [&](const Rule& k) { return k.matches(s); });
    (this->*rule.read)(r);
  }
}

// The item after the current one, which it takes as its value.
const Token* ScoreParser::argument(ItemReader& r, const std::string& usage) {
  // The value is taken whatever it looks like; checking it is left to the caller. With no item
  // left, r.at stays put and the error points at the keyword. The pointer refers into the item
  // list and lasts no longer than that.
  if (r.at + 1 < r.items.size()) return &r.items[++r.at];
  d_.error(r.token().at, "expected '" + usage + "'");
  return nullptr;
}

// Adds an event that cannot complete a tie. A waiting tie is reported and cleared, so it gives one
// error, and the event is still added. False means the channel is full.
bool ScoreParser::push(const Event& e) {
  Voice& v = voice();
  if (v.tie_index >= 0) {
    d_.error(v.tie_at, "a tie '~' must be followed by the same note");
    v.tie_index = -1;
  }
  if (!roomFor(1, e.at)) return false;
  events().push_back(e);
  return true;
}

// "$NAME", "$NAME+N", "$NAME-N": the phrase's items, transposed by N.
void ScoreParser::phraseItem(ItemReader& r) {
  const Token& tok = r.token();
  const std::string& s = tok.text;
  // The first '+' or '-' ends the name, so a name holding either cannot be reached. "$riff-5"
  // splits at 5 into "riff" and "-5"; a plus is dropped before the number is read, a minus is kept
  // to make it negative.
  const size_t sign = s.find_first_of("+-");
  const std::string name = s.substr(1, sign == std::string::npos ? std::string::npos : sign - 1);
  std::optional<long> shift = 0L;
  if (sign != std::string::npos) shift = parseInteger(s.substr(sign + (s[sign] == '+' ? 1 : 0)));
  auto phrase = phrases_.find(name);
  if (!shift || *shift < -96 || *shift > 96) {
    // sign is a real position here: without one the shift stays 0 and passes the range test.
    d_.error(shifted(tok.at, sign), "'$NAME+N' or '$NAME-N' transposes by N semitones");
  } else if (phrase == phrases_.end()) {
    d_.error(tok.at, "no phrase named '" + name + "' (define it with 'let " + name + " = ...')");
  } else if (std::find(expanding_.begin(), expanding_.end(), name) != expanding_.end()) {
    // expanding_ holds the names being expanded at this moment, so using a phrase twice in a row
    // is allowed and only use within itself is refused.
    d_.error(tok.at, "the phrase '" + name + "' uses itself");
  } else if (expanding_.size() >= 16) {
    d_.error(tok.at, "phrases nest too deeply (does '" + s + "' use itself?)");
  } else {
    // Shifts add up through nesting: "$a+5" whose phrase holds "$b-2" reads b at +3. Both the name
    // and the transposition must be put back after the call, or the items that follow would
    // inherit them.
    expanding_.push_back(name);
    const int outer = transpose_;
    transpose_ += int(*shift);
    parseItems(phrase->second);
    transpose_ = outer;
    expanding_.pop_back();
  }
}

void ScoreParser::endItem(ItemReader& r) { push({EventKind::End, r.token().at}); }

// "_" or "_*N": N empty entries.
void ScoreParser::emptyItem(ItemReader& r) {
  const Token& tok = r.token();
  long count = 1;
  if (tok.text.size() > 1) {
    auto n = parseInteger(tok.text.substr(2));
    if (!n || *n < 1 || *n > kMaxNoteStreamEntries) {
      d_.error(shifted(tok.at, 2), "'_*N' writes N empty entries, N from 1 to 32767");
      return;
    }
    count = *n;
  }
  // Stops at the first refused entry, since a full channel takes none of the rest.
  for (long k = 0; k < count; ++k)
    if (!push({EventKind::Empty, tok.at})) return;
}

// "len N", "block N", "raw N": an entry as it is, in exact scores.
void ScoreParser::exactEntryItem(ItemReader& r) {
  const Token& tok = r.token();
  const std::string& s = tok.text;
  if (!score_.exact) {
    d_.error(tok.at, "'" + s + "' writes an entry as it is, for exact scores; in a musical score " +
                         (s == "len"     ? "write the length on the note (C4/8, C4:25)"
                          : s == "block" ? "write the octave on the note (C#4)"
                                         : "use notes and commands"));
    // Steps over the value of len or block so that it is not reported as an unknown item as well.
    // With no value there, r.at passes the end, which the loop's '<' test allows for.
    if (s != "raw") ++r.at;
    return;
  }
  const Token* arg = argument(r, s + " VALUE");
  if (!arg) return;
  auto v = parseInteger(arg->text);
  // raw accepts an entry in signed or unsigned form, hence the wider upper limit.
  if (!v || *v < -32768 || *v > (s == "raw" ? 65535 : 32767)) {
    d_.error(arg->at, "'" + s + "' takes a 16-bit number, not " + arg->text);
    return;
  }
  EventKind kind = s == "len" ? EventKind::Length : s == "block" ? EventKind::Block : EventKind::Raw;
  Event e{kind, tok.at};
  // Wraps the unsigned form to the stored signed one: raw 65535 becomes -1, while values up to
  // 32767 stay as they are.
  e.value = int(int16_t(uint16_t(*v)));
  push(e);
}

// "wave N" (the modulator's waveform) and "fb N" (feedback/connection).
void ScoreParser::registerItem(ItemReader& r) {
  const Token& tok = r.token();
  const std::string& s = tok.text;
  const Token* arg = argument(r, s + " VALUE");
  if (!arg) return;
  auto v = parseInteger(arg->text);
  // In an exact score the limits leave room for kOperandBias, so that the number with the bias
  // added still fits a signed 16-bit entry.
  const long low = score_.exact ? -32768 - kOperandBias : 0;
  const long high = score_.exact ? 32767 - kOperandBias : (s == "wave" ? 3 : 255);
  if (!v || *v < low || *v > high) {
    d_.error(arg->at, s == "wave" ? "the OPL2 has waveforms 0 to 3, not " + arg->text
                                  : "fb takes the feedback/connection byte (feedback × 2, + 1 for additive), "
                                    "0 to 255, not " + arg->text);
    return;
  }
  Event e{s == "wave" ? EventKind::Wave : EventKind::Feedback, tok.at};
  e.value = int(*v);
  push(e);
}

// "gap N": every following note is parted from the next by N hundredths.
void ScoreParser::gapItem(ItemReader& r) {
  const Token& tok = r.token();
  const Token* arg = argument(r, "gap HUNDREDTHS");
  if (!arg) return;
  auto v = parseInteger(arg->text);
  // Tested after the value has been taken, so that the number does not cause a second error as an
  // item of its own.
  if (score_.exact) {
    d_.error(tok.at, "'gap' shortens notes in musical scores; an exact score writes its rests itself");
    return;
  }
  if (!v || *v < 0 || *v > 100) {
    d_.error(arg->at, "gap is 0 to 100 hundredths of a second, not " + arg->text);
    return;
  }
  Event e{EventKind::Gap, tok.at};
  // Hundredths of a second become milliseconds: gap 3 is kept as 30.
  e.value = int(*v) * 10;
  push(e);
}

void ScoreParser::restItem(ItemReader& r) { rest(r.token()); }
void ScoreParser::noteItem(ItemReader& r) { note(r.token()); }

void ScoreParser::unknownItem(ItemReader& r) {
  const Token& tok = r.token();
  // The cast keeps isalpha defined for bytes above 127, which may be negative as char.
  d_.error(tok.at, std::isalpha(uint8_t(tok.text[0])) ? "unknown note '" + tok.text + "' (notes are A to G)"
                                                      : "unknown item '" + tok.text + "'");
}

}  // namespace vorsel::compose
