// SPDX-License-Identifier: LGPL-2.1-or-later
// Directive lines: a keyword, then its values.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "tools/compose/score_parser.h"

namespace vorsel::compose {

// Looks up the first token of a line in a table of member functions and runs the match on the
// whole line, which must hold at least one token. The handlers pass settings to each other through
// members of the parser and the score it builds. The version has to come before the channel count,
// and the channel count sizes the per-channel vectors that instrument and enabled lines index. A
// patch must stand above the instrument line that names it. A bad value is reported through d_ and
// its handler returns, so one run can report errors on several lines.
void ScoreParser::directive(const Tokens& t) {
  using Handler = void (ScoreParser::*)(const Tokens&);
  // Built once, on the first call. The keys are views of string literals, which live as long as
  // the program, so the map can hold them without copies.
  static const std::map<std::string_view, Handler> kDirectives = {
      {"vorsel", &ScoreParser::versionDirective},   {"channels", &ScoreParser::channelsDirective},
      {"exact", &ScoreParser::exactDirective},      {"rows", &ScoreParser::rowsDirective},
      {"tempo", &ScoreParser::tempoDirective},      {"time", &ScoreParser::timeDirective},
      {"patch", &ScoreParser::patchDirective},      {"instrument", &ScoreParser::instrumentDirective},
      {"enabled", &ScoreParser::enabledDirective},  {"let", &ScoreParser::letDirective},
  };
  auto handler = kDirectives.find(t[0].text);
  if (handler == kDirectives.end()) {
    d_.error(t[0].at, "unknown directive '" + t[0].text +
                          "' (lines begin with a directive such as 'tempo', or with a channel number and a colon)");
    return;
  }
  (this->*handler->second)(t);
}

// The directive has exactly `count` tokens.
bool ScoreParser::need(const Tokens& t, size_t count, const char* usage) {
  if (t.size() == count) return true;
  // Points at the first token too many, or at the last one present when some are missing: 'rows 5
  // 6' is marked at the 6, 'rows' at the keyword itself.
  d_.error(t.size() > count ? t[count].at : t.back().at, std::string("expected '") + usage + "'");
  return false;
}

void ScoreParser::versionDirective(const Tokens& t) {
  if (!need(t, 2, "vorsel VERSION")) return;
  // A channel count of -1, left by a bad 'channels' line, also counts as past the top of the
  // score.
  if (have_version_ || score_.channels != 0) {
    d_.error(t[0].at, "'vorsel' comes once, at the top of the score");
    return;
  }
  // Set before the value is read, so a malformed version still counts as given and 'channels' does
  // not complain that it is missing.
  have_version_ = true;
  parseVersion(t[1]);
}

void ScoreParser::parseVersion(const Token& tok) {
  const std::string& s = tok.text;
  // A lone '=' is too short for this branch and fails below as a number.
  if (s.size() > 1 && s[0] == '=') {
    auto bits = parseInteger(s.substr(1));
    if (!bits || *bits < 0 || *bits > 0xFFFFFFFFL) {
      d_.error(tok.at, "'=' gives the version's 32 bits in hex, like =0x3F8E147B");
      return;
    }
    uint32_t b = uint32_t(*bits);
    // Copies the bit pattern into the float without conversion, so no decimal rounding can change
    // it: 0x3F8E147B becomes the float nearest 1.11.
    std::memcpy(&score_.version, &b, sizeof b);
    return;
  }
  char* end = nullptr;
  float v = std::strtof(s.c_str(), &end);
  // For an empty string strtof stops at the terminator, just as after a full parse, so emptiness
  // needs its own test.
  if (*end != '\0' || s.empty()) {
    d_.error(tok.at, "the version is a number like 1.11, not " + s);
    return;
  }
  if (v > kMaxSongVersion) {
    d_.error(tok.at, "version " + s + " is newer than the player reads (1.11)");
    return;
  }
  // Written as a negated comparison so that NaN, which strtof accepts, gets the warning as well as
  // zero and negative numbers.
  if (!(v > 0)) d_.warning(tok.at, "the player reports a song of version " + s + " as a failure to load");
  score_.version = v;
}

void ScoreParser::channelsDirective(const Tokens& t) {
  if (!have_version_) {
    // Called here only for the message it gives about the header; its result does not matter,
    // since the line is dropped either way.
    headerReady(t[0].at);
    return;
  }
  if (!need(t, 2, "channels N")) return;
  if (score_.channels != 0) {
    d_.error(t[0].at, "'channels' is given once");
    return;
  }
  auto n = parseInteger(t[1].text);
  if (!n || *n < 1 || *n > kMaxSongChannels) {
    d_.error(t[1].at, "a song has 1 to " + std::to_string(kMaxSongChannels) + " channels, not " + t[1].text);
    // Neither 0 (not given yet) nor a usable count, so later lines can tell a failed 'channels'
    // from an absent one.
    score_.channels = -1;
    return;
  }
  score_.channels = int(*n);
  channels_at_ = t[0].at;
  // All the per-channel vectors get the same size here, so one checked channel index fits each of
  // them. A connection of -1 means no feedback/connection value was given, and channels start
  // enabled.
  score_.instruments.assign(size_t(*n), Instrument{});
  have_instrument_.assign(size_t(*n), false);
  instrument_failed_.assign(size_t(*n), false);
  score_.connection.assign(size_t(*n), -1);
  score_.enabled.assign(size_t(*n), 1);
  score_.events.assign(size_t(*n), {});
  voices_.assign(size_t(*n), Voice{});
}

void ScoreParser::exactDirective(const Tokens& t) {
  if (!need(t, 1, "exact")) return;
  if (any_channel_line_) d_.error(t[0].at, "'exact' must come before the first channel line");
  // operatorValues reads this flag as each line is parsed, so the wider 16-bit range applies only
  // to patch and instrument lines below this one.
  score_.exact = true;
}

void ScoreParser::rowsDirective(const Tokens& t) {
  if (!need(t, 2, "rows N")) return;
  auto n = parseInteger(t[1].text);
  if (!n || *n < 1 || *n > kMaxNoteStreamEntries) {
    d_.error(t[1].at, "rows must be 1 to 32767, not " + t[1].text);
    return;
  }
  score_.rows = int(*n);
  score_.rows_at = t[1].at;
}

void ScoreParser::tempoDirective(const Tokens& t) {
  if (!need(t, 2, "tempo BEATS-PER-MINUTE")) return;
  char* end = nullptr;
  double bpm = std::strtod(t[1].text.c_str(), &end);
  // The negated comparison also turns away NaN, and the upper bound turns away infinity.
  if (*end != '\0' || !(bpm > 0) || bpm > 10000) {
    d_.error(t[1].at, "tempo is quarter notes per minute, a positive number: not " + t[1].text);
    return;
  }
  // Notes are turned into milliseconds as they are parsed, so a new tempo affects only what
  // follows. The text is kept as typed for messages about notes that are too long.
  tempo_ = bpm;
  tempo_text_ = t[1].text;
}

void ScoreParser::timeDirective(const Tokens& t) {
  if (!need(t, 2, "time N/D (or 'time off')")) return;
  if (t[1].text == "off") {
    // A zero numerator stands for no time signature; a written one has a numerator of at least 1.
    time_ = Frac{0, 1};
    return;
  }
  size_t slash = t[1].text.find('/');
  auto n = slash == std::string::npos ? std::nullopt : parseInteger(t[1].text.substr(0, slash));
  auto den = slash == std::string::npos ? std::nullopt : parseInteger(t[1].text.substr(slash + 1));
  if (!n || !den || *n < 1 || *n > 64 || *den < 1 || *den > 64) {
    d_.error(t[1].at, "a time signature is written N/D, like 3/4: not " + t[1].text);
    return;
  }
  // Frac reduces to lowest terms, so 6/8 is stored as 3/4, the same bar length. The text keeps 6/8
  // as the user wrote it.
  time_ = Frac{*n, *den};
  time_text_ = std::to_string(*n) + "/" + std::to_string(*den);
}

void ScoreParser::enabledDirective(const Tokens& t) {
  if (!headerReady(t[0].at) || !need(t, 3, "enabled CHANNEL VALUE")) return;
  int c = channelNumber(t[1]);
  auto v = parseInteger(t[2].text);
  // The channel is judged first, so a line with both values wrong does not also complain about the
  // flag.
  if (c < 0) return;
  if (!v || *v < -32768 || *v > 32767) {
    d_.error(t[2].at, "the enabled flag is a 16-bit number: not " + t[2].text);
    return;
  }
  score_.enabled[size_t(c)] = int16_t(*v);
}

// Eight operator values, in the file's order.
bool ScoreParser::operatorValues(const Tokens& t, size_t from, Instrument& out) {
  // Only a minimum: tokens after the eight are left to the caller, because a patch may go on with
  // 'fb' and an instrument may not.
  if (t.size() < from + 8) {
    d_.error(t.back().at, "an instrument by value needs eight numbers (carrier character, level, attack/decay, "
                          "sustain/release, then the modulator's)");
    return false;
  }
  int16_t v[8];
  // The exact range takes both the signed and the unsigned spelling of a 16-bit word: 65535 and -1
  // are both stored as -1.
  const long low = score_.exact ? -32768 : 0, high = score_.exact ? 65535 : 255;
  for (int i = 0; i < 8; ++i) {
    const Token& value = t[from + size_t(i)];
    auto n = parseInteger(value.text);
    if (!n || *n < low || *n > high) {
      d_.error(value.at, score_.exact ? "an operator value is a 16-bit number: not " + value.text
                                      : "an operator value is a byte, 0 to 255: not " + value.text);
      return false;
    }
    v[i] = int16_t(uint16_t(*n));
  }
  // Assigned only after all eight have passed, so a failed call leaves the caller's instrument
  // untouched.
  out = {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]};
  return true;
}

void ScoreParser::patchDirective(const Tokens& t) {
  if (t.size() < 2 || !isName(t[1].text)) {
    d_.error(t.size() < 2 ? t[0].at : t[1].at, "expected 'patch NAME V1 ... V8 [fb VALUE]'");
    return;
  }
  Patch p{nullptr, {}, -1, nullptr};
  if (!operatorValues(t, 2, p.instrument)) return;
  // The token count a well-formed line has: keyword, name and eight values make 10, or 12 with
  // 'fb' and its byte. On a mismatch there is always a token at index 10 to point at, as
  // operatorValues has already required ten.
  size_t next = 10;
  if (t.size() == 12 && t[10].text == "fb") {
    auto v = parseInteger(t[11].text);
    if (!v || *v < 0 || *v > 255) {
      d_.error(t[11].at, "fb takes the feedback/connection byte, 0 to 255");
      return;
    }
    p.connection = int16_t(*v);
    next = 12;
  }
  if (t.size() != next) {
    d_.error(t[next].at, "expected 'patch NAME V1 ... V8 [fb VALUE]'");
    return;
  }
  // A second patch of the same name replaces the first. Instruments already set keep their values,
  // since they hold copies.
  own_patches_[t[1].text] = p;
}

void ScoreParser::instrumentDirective(const Tokens& t) {
  if (!headerReady(t[0].at)) return;
  if (t.size() < 3) {
    d_.error(t.back().at, "expected 'instrument CHANNEL NAME [soft N]' or eight values");
    return;
  }
  int c = channelNumber(t[1]);
  if (c < 0) return;
  // Only a successful line sets this, so a channel whose instrument failed can still be given one.
  if (have_instrument_[size_t(c)]) {
    d_.error(t[0].at, "channel " + t[1].text + " already has an instrument");
    return;
  }
  Instrument inst;
  int16_t connection = -1;
  bool ok;
  if (isName(t[2].text)) {
    ok = namedInstrument(t, inst, connection);
  } else {
    ok = operatorValues(t, 2, inst);
    if (ok && t.size() != 10) {
      d_.error(t[10].at, "an instrument by value has exactly eight numbers");
      ok = false;
    }
  }
  if (!ok) {
    instrument_failed_[size_t(c)] = true;
    return;
  }
  score_.instruments[size_t(c)] = inst;
  score_.connection[size_t(c)] = connection;
  have_instrument_[size_t(c)] = true;
}

// "instrument C NAME [soft N]": a patch of the score's own or a built-in one.
bool ScoreParser::namedInstrument(const Tokens& t, Instrument& inst, int16_t& connection) {
  const Patch* p = nullptr;
  auto own = own_patches_.find(t[2].text);
  // The score's own patches are searched first and so hide a built-in one of the same name.
  if (own != own_patches_.end()) p = &own->second;
  if (!p) p = findPatch(t[2].text);
  if (!p) {
    std::string names;
    for (const Patch& lib : patchLibrary()) names += std::string(names.empty() ? "" : ", ") + lib.name;
    d_.error(t[2].at, "unknown patch '" + t[2].text + "' (built in: " + names + "; or give eight values)");
    return false;
  }
  inst = p->instrument;
  connection = p->connection;
  if (t.size() == 5 && t[3].text == "soft") {
    auto n = parseInteger(t[4].text);
    // The low six bits hold the attenuation, 0 to 63, where more is quieter; the bits above them
    // are a separate setting and must survive.
    const int carrier_tl = inst.carrierLevel & 0x3F, modulator_tl = inst.modulatorLevel & 0x3F;
    // With connection bit 0 set both operators are heard, so both must be lowered together.
    // Otherwise the modulator shapes the timbre and is left alone.
    const bool additive = connection >= 0 && (connection & 1);
    if (!n || *n < 0 || carrier_tl + *n > 63 || (additive && modulator_tl + *n > 63)) {
      // The limit comes from the quieter operator that has to move: levels 10 and 20 allow 53
      // steps normally, but 43 when additive.
      d_.error(t[4].at, "soft N lowers the level by N steps of 0.75 dB; here N can be 0 to " +
                            std::to_string(63 - std::max(carrier_tl, additive ? modulator_tl : 0)));
      return false;
    }
    // The sum stays within six bits after the check above, so nothing carries into the upper bits:
    // 0x4A plus 53 is 0x7F.
    inst.carrierLevel = int16_t(inst.carrierLevel + *n);
    if (additive) inst.modulatorLevel = int16_t(inst.modulatorLevel + *n);
  } else if (t.size() != 3) {
    d_.error(t[3].at, "expected 'instrument CHANNEL NAME [soft N]'");
    return false;
  }
  return true;
}

void ScoreParser::letDirective(const Tokens& t) {
  if (t.size() < 3 || !isName(t[1].text) || (t[2].text != "=" && t[2].text != "+=")) {
    d_.error(t.size() < 2 ? t[0].at : t[1].at, "expected 'let NAME = notes ...' or 'let NAME += notes ...'");
    return;
  }
  // Creates an empty phrase for a new name, so '+=' also works as a first definition.
  Tokens& body = phrases_[t[1].text];
  if (t[2].text == "=") body.clear();
  body.insert(body.end(), t.begin() + 3, t.end());
}

}  // namespace vorsel::compose
