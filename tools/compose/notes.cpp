// SPDX-License-Identifier: LGPL-2.1-or-later
// Notes and rests: a pitch in scientific notation, then a length ("/8." a
// dotted eighth, ":25" in hundredths), a staccato mark and a tie.
#include <cctype>
#include <cmath>
#include <cstdio>

#include "playback/note_table.h"
#include "tools/compose/score_parser.h"

namespace vorsel::compose {

namespace {

constexpr int kMaxDots = 8;
constexpr int kLowestSemitone = 1;   // C#0: the first note of block 0
constexpr int kHighestSemitone = 96; // C8: the top of block 7

// The note table rises through one block from C# to the C at its top, so
// pitch class pc (0 for C) is its row (pc + 11) % 12.
const NoteInfo& noteOfPitchClass(int pc) { return NoteTable[(pc + 11) % 12]; }
const NoteInfo& kTopC = NoteTable[11];

}  // namespace

int letterPitchClass(char letter) {
  for (int row = 0; row < 12; ++row)
    if (NoteTable[row].staffName[0] == letter && NoteTable[row].staffName[1] == '\0') return (row + 1) % 12;
  return -1;
}

std::string noteName(int16_t code, int block) {
  const NoteInfo* note = findNote(code);
  if (!note) return "?";
  if (block < 0 || block > 7) return note->staffName;
  return std::string(note->staffName) + std::to_string(note == &kTopC ? block + 1 : block);
}

// Reads "/D" with dots, or ":H", from s at i. Returns false on an error.
bool ScoreParser::lengthSuffix(const Token& tok, size_t i, double& ms, Frac& frac, bool& timed) {
  const std::string& s = tok.text;
  Voice& v = voice();
  if (i == s.size() || s[i] == '\'' || s[i] == '~') {
    timed = v.length_cs < 0;
    frac = v.length;
    ms = timed ? fracMs(frac) : v.length_cs * 10.0;
    return true;
  }
  if (s[i] == ':') {
    size_t j = i + 1;
    while (j < s.size() && std::isdigit(uint8_t(s[j]))) ++j;
    auto n = parseInteger(s.substr(i + 1, j - i - 1));
    if (!n) {
      d_.error(shifted(tok.at, i), "':' gives a length in hundredths of a second, like C4:25");
      return false;
    }
    if (*n > 32767) {
      d_.error(shifted(tok.at, i + 1), "length " + std::to_string(*n) +
                                           " does not fit in 16 bits: at most 32767 hundredths");
      return false;
    }
    v.length_cs = int(*n);
    timed = false;
    ms = *n * 10.0;
    return onlyMarksFollow(tok, j);
  }
  if (s[i] != '/') {
    d_.error(shifted(tok.at, i), "unexpected '" + s.substr(i) + "' in '" + s + "'");
    return false;
  }
  size_t j = i + 1;
  while (j < s.size() && std::isdigit(uint8_t(s[j]))) ++j;
  auto den = parseInteger(s.substr(i + 1, j - i - 1));
  if (!den || *den < 1 || *den > 128) {
    d_.error(shifted(tok.at, i + 1), "a note value is /1 to /128 (/4 a quarter, /12 a triplet eighth)");
    return false;
  }
  frac = Frac{1, *den};
  Frac add = frac;
  for (int dots = 1; j < s.size() && s[j] == '.'; ++dots, ++j) {
    if (dots > kMaxDots) {
      d_.error(shifted(tok.at, j), "a note value takes at most " + std::to_string(kMaxDots) + " dots");
      return false;
    }
    add = Frac{add.n, add.d * 2};
    frac = frac + add;
  }
  v.length = frac;
  v.length_cs = -1;
  timed = true;
  ms = fracMs(frac);
  if (ms / 10.0 > 32767) {
    // At a tempo near 0 the length is beyond any integer: it is shown as a real.
    const double s_long = ms / 1000;
    char lasts[32];
    std::snprintf(lasts, sizeof lasts, s_long < 1e9 ? "%.0f" : "%.3g", s_long);
    d_.error(shifted(tok.at, i), "this note value lasts " + std::string(lasts) + " s at tempo " + tempo_text_ +
                                     ": lengths must fit in 16 bits (327.67 s)");
    return false;
  }
  return onlyMarksFollow(tok, j);
}

// Only the staccato mark and the tie may follow a length.
bool ScoreParser::onlyMarksFollow(const Token& tok, size_t j) {
  const std::string& s = tok.text;
  while (j < s.size() && (s[j] == '\'' || s[j] == '~')) ++j;
  if (j == s.size()) return true;
  d_.error(shifted(tok.at, j), "unexpected '" + s.substr(j) + "' in '" + s + "'");
  return false;
}

double ScoreParser::fracMs(Frac f) const { return double(f.n) / double(f.d) * 4.0 * 60000.0 / tempo_; }

void ScoreParser::addToBar(Frac f, bool timed) {
  Voice& v = voice();
  if (timed)
    v.bar = v.bar + f;
  else
    v.bar_untimed = true;
}

void ScoreParser::rest(const Token& tok) {
  double ms;
  Frac f;
  bool timed;
  if (!lengthSuffix(tok, 1, ms, f, timed)) return;
  if (tok.text.find_first_of("'~") != std::string::npos) {
    d_.error(tok.at, "a rest takes no staccato mark or tie");
    return;
  }
  Event e{EventKind::Rest, tok.at};
  e.ms = ms;
  e.value = int(std::lround(ms / 10.0));
  if (e.value > 32767) {
    d_.error(tok.at, "this rest does not fit in 16 bits: at most 32767 hundredths");
    return;
  }
  push(e);
  addToBar(f, timed);
}

void ScoreParser::note(const Token& tok) {
  const std::string& s = tok.text;
  Voice& v = voice();
  int semitone = letterPitchClass(char(std::toupper(uint8_t(s[0]))));
  size_t i = 1;
  if (i < s.size() && (s[i] == '#' || s[i] == 'b')) semitone += s[i++] == '#' ? 1 : -1;
  bool bare = true;
  int octave = v.octave;
  size_t octave_at = i;
  if (i < s.size() && (std::isdigit(uint8_t(s[i])) || s[i] == '-')) {
    size_t j = i + (s[i] == '-' ? 1 : 0);
    while (j < s.size() && std::isdigit(uint8_t(s[j]))) ++j;
    auto n = parseInteger(s.substr(i, j - i));
    if (!n || *n < -1 || *n > 9) {
      d_.error(shifted(tok.at, i), "octave out of range in '" + s + "': notes run from C#0 to C8");
      return;
    }
    octave = int(*n);
    bare = false;
    i = j;
  }
  if (i < s.size() && s[i] != '/' && s[i] != ':' && s[i] != '\'' && s[i] != '~') {
    d_.error(tok.at, "unknown note '" + s + "' (a note is a letter A to G, then # or b, an octave and a length, "
                     "like C#4/8)");
    return;
  }
  const int absolute = octave * 12 + semitone + transpose_;
  // In an exact score a bare letter names only the note's code: it plays
  // in whatever block the channel has, so no octave range applies.
  const bool code_only = score_.exact && bare;
  if (!code_only && (absolute < kLowestSemitone || absolute > kHighestSemitone)) {
    d_.error(shifted(tok.at, octave_at), "octave out of range: " + s.substr(0, i) +
                                             " is outside C#0 to C8, the notes of the chip's blocks 0 to 7");
    return;
  }
  double ms;
  Frac f;
  bool timed;
  if (score_.exact) {
    if (i < s.size()) {
      d_.error(shifted(tok.at, i), "in an exact score a note has no length: 'len' sets it");
      return;
    }
    ms = -1;
  } else if (!lengthSuffix(tok, i, ms, f, timed)) {
    return;
  }
  const bool staccato = s.find('\'', i) != std::string::npos;
  const bool tie = !s.empty() && s.back() == '~';
  if (!bare) v.octave = octave;

  const int pc = (absolute % 12 + 12) % 12;
  Event e{EventKind::Note, tok.at};
  e.code = noteOfPitchClass(pc).code;
  // The C at the top of a block is the first note of the octave above.
  e.block = pc == 0 ? absolute / 12 - 1 : absolute / 12;
  if (score_.exact && bare) e.block = -1;
  e.ms = ms;
  e.staccato = staccato;

  if (v.tie_index >= 0) {
    Event& tied = events()[size_t(v.tie_index)];
    if (tied.code != e.code || tied.block != e.block) {
      d_.error(tok.at, "a tie joins notes of the same pitch: this is not the note before the '~'");
    } else {
      tied.ms += ms;
      tied.staccato = staccato;
    }
    v.tie_index = tie ? v.tie_index : -1;
    if (tie) v.tie_at = tok.at;
  } else if (push(e) && tie) {
    if (score_.exact) d_.error(tok.at, "ties are for musical scores");
    v.tie_index = int(events().size()) - 1;
    v.tie_at = tok.at;
  }
  if (!score_.exact) addToBar(f, timed);
}

}  // namespace vorsel::compose
