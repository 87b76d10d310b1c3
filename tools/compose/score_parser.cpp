// The score text: directive lines (a keyword first) and channel lines
// ("N:" first). A "#" that begins a word starts a comment, so "C#4" is a note.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numeric>
#include <optional>

#include "playback/note_table.h"
#include "tools/compose/score_model.h"

namespace vorsel::compose {

namespace {

struct Token {
  std::string text;
  Location at;
};

// A length as a fraction of a whole note. A sum too fine for 64 bits (a bar
// of many unrelated tuplets) is marked inexact instead of overflowing, and
// such a bar is not checked against the time.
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

Location shifted(Location at, size_t by) { return {at.line, at.column + int(by)}; }

std::optional<long> parseInteger(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::string text(s);
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text.c_str(), &end, 0);
  if (errno != 0 || end != text.c_str() + text.size()) return std::nullopt;
  // strtol with base 0 reads "010" as octal; scores mean decimal.
  if (text.size() > 1 && text[0] == '0' && text[1] != 'x' && text[1] != 'X')
    v = std::strtol(text.c_str(), nullptr, 10);
  return v;
}

// Semitones from C0 of each letter.
int letterSemitone(char letter) {
  switch (letter) {
    case 'C': return 0;
    case 'D': return 2;
    case 'E': return 4;
    case 'F': return 5;
    case 'G': return 7;
    case 'A': return 9;
    case 'B': return 11;
  }
  return -1;
}

constexpr int kMaxDots = 8;
constexpr int kLowestSemitone = 1;   // C#0: the first note of block 0
constexpr int kHighestSemitone = 96; // C8: the top of block 7

class Parser {
 public:
  Parser(std::string_view text, Diagnostics& d) : text_(text), d_(d) {}

  ParsedScore parse() {
    int line_no = 0;
    size_t at = 0;
    while (at <= text_.size()) {
      size_t end = text_.find('\n', at);
      if (end == std::string_view::npos) end = text_.size();
      std::string_view line = text_.substr(at, end - at);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      ++line_no;
      std::vector<Token> tokens = tokenize(line, line_no);
      if (!tokens.empty()) parseLine(tokens);
      if (end == text_.size()) break;
      at = end + 1;
    }
    finish(line_no);
    return std::move(score_);
  }

 private:
  struct Repeat {
    size_t start;
    std::optional<size_t> ending;
    Location at;
  };
  enum class BarEdge { Start, Plain, Other };
  struct Voice {
    int octave = 4;
    Frac length{1, 4};
    int length_cs = -1;  // >= 0: the sticky length is in hundredths
    int tie_index = -1;  // the note event a tie continues
    Location tie_at;
    std::vector<Repeat> repeats;
    size_t repeat_floor = 0;
    bool ending_two_allowed = false;
    Frac bar;
    bool bar_untimed = false;
    BarEdge bar_from = BarEdge::Start;
    int bar_number = 1;
    bool ended = false;
    Location ended_at;
  };

  static std::vector<Token> tokenize(std::string_view line, int line_no) {
    std::vector<Token> out;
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

  bool headerReady(Location at) {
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

  void parseLine(std::vector<Token>& tokens) {
    const std::string& first = tokens[0].text;
    size_t colon = first.find(':');
    if (colon != std::string::npos && colon > 0 && std::isdigit(uint8_t(first[0]))) {
      channelLine(tokens, colon);
      return;
    }
    directive(tokens);
  }

  // ---- directives ----

  void directive(std::vector<Token>& t) {
    const std::string& word = t[0].text;
    auto need = [&](size_t count, const char* usage) {
      if (t.size() == count) return true;
      d_.error(t.size() > count ? t[count].at : t.back().at, std::string("expected '") + usage + "'");
      return false;
    };
    if (word == "vorsel") {
      if (!need(2, "vorsel VERSION")) return;
      if (have_version_ || score_.channels != 0) {
        d_.error(t[0].at, "'vorsel' comes once, at the top of the score");
        return;
      }
      have_version_ = true;
      parseVersion(t[1]);
    } else if (word == "channels") {
      if (!have_version_) {
        headerReady(t[0].at);
        return;
      }
      if (!need(2, "channels N")) return;
      if (score_.channels != 0) {
        d_.error(t[0].at, "'channels' is given once");
        return;
      }
      auto n = parseInteger(t[1].text);
      if (!n || *n < 1 || *n > kMaxSongChannels) {
        d_.error(t[1].at, "a song has 1 to " + std::to_string(kMaxSongChannels) + " channels, not " + t[1].text);
        score_.channels = -1;
        return;
      }
      score_.channels = int(*n);
      score_.instruments.assign(size_t(*n), Instrument{});
      have_instrument_.assign(size_t(*n), false);
      score_.connection.assign(size_t(*n), -1);
      score_.enabled.assign(size_t(*n), 1);
      score_.events.assign(size_t(*n), {});
      voices_.assign(size_t(*n), Voice{});
    } else if (word == "exact") {
      if (!need(1, "exact")) return;
      if (any_channel_line_) d_.error(t[0].at, "'exact' must come before the first channel line");
      score_.exact = true;
    } else if (word == "rows") {
      if (!need(2, "rows N")) return;
      auto n = parseInteger(t[1].text);
      if (!n || *n < 1 || *n > kMaxNoteStreamEntries) {
        d_.error(t[1].at, "rows must be 1 to 32767, not " + t[1].text);
        return;
      }
      score_.rows = int(*n);
      score_.rows_at = t[1].at;
    } else if (word == "tempo") {
      if (!need(2, "tempo BEATS-PER-MINUTE")) return;
      char* end = nullptr;
      double bpm = std::strtod(t[1].text.c_str(), &end);
      if (*end != '\0' || !(bpm > 0) || bpm > 10000) {
        d_.error(t[1].at, "tempo is quarter notes per minute, a positive number: not " + t[1].text);
        return;
      }
      tempo_ = bpm;
    } else if (word == "time") {
      if (!need(2, "time N/D (or 'time off')")) return;
      if (t[1].text == "off") {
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
      time_ = Frac{*n, *den};
    } else if (word == "patch") {
      definePatch(t);
    } else if (word == "instrument") {
      instrument(t);
    } else if (word == "enabled") {
      if (!headerReady(t[0].at) || !need(3, "enabled CHANNEL VALUE")) return;
      int c = channelNumber(t[1]);
      auto v = parseInteger(t[2].text);
      if (c < 0) return;
      if (!v || *v < -32768 || *v > 32767) {
        d_.error(t[2].at, "the enabled flag is a 16-bit number: not " + t[2].text);
        return;
      }
      score_.enabled[size_t(c)] = int16_t(*v);
    } else if (word == "let") {
      definePhrase(t);
    } else {
      d_.error(t[0].at, "unknown directive '" + word +
                            "' (lines begin with a directive such as 'tempo', or with a channel number and a colon)");
    }
  }

  void parseVersion(const Token& tok) {
    const std::string& s = tok.text;
    if (s.size() > 1 && s[0] == '=') {
      auto bits = parseInteger(s.substr(1));
      if (!bits || *bits < 0 || *bits > 0xFFFFFFFFL) {
        d_.error(tok.at, "'=' gives the version's 32 bits in hex, like =0x3F8E147B");
        return;
      }
      uint32_t b = uint32_t(*bits);
      std::memcpy(&score_.version, &b, sizeof b);
      return;
    }
    char* end = nullptr;
    float v = std::strtof(s.c_str(), &end);
    if (*end != '\0' || s.empty()) {
      d_.error(tok.at, "the version is a number like 1.11, not " + s);
      return;
    }
    if (v > kMaxSongVersion) {
      d_.error(tok.at, "version " + s + " is newer than the player reads (1.11)");
      return;
    }
    if (!(v > 0)) d_.warning(tok.at, "the player reports a song of version " + s + " as a failure to load");
    score_.version = v;
  }

  int channelNumber(const Token& tok) {
    auto n = parseInteger(tok.text);
    if (!n || *n < 1 || *n > score_.channels) {
      d_.error(tok.at, "no channel " + tok.text + ": this score has channels 1 to " + std::to_string(score_.channels));
      return -1;
    }
    return int(*n - 1);
  }

  static bool isName(const std::string& s) {
    if (s.empty() || !std::isalpha(uint8_t(s[0]))) return false;
    for (char ch : s)
      if (!std::isalnum(uint8_t(ch)) && ch != '_' && ch != '-') return false;
    return true;
  }

  // Eight operator values, in the file's order.
  bool operatorValues(const std::vector<Token>& t, size_t from, Instrument& out) {
    if (t.size() < from + 8) {
      d_.error(t.back().at, "an instrument by value needs eight numbers (carrier character, level, attack/decay, "
                            "sustain/release, then the modulator's)");
      return false;
    }
    int16_t v[8];
    const long low = score_.exact ? -32768 : 0, high = score_.exact ? 65535 : 255;
    for (int i = 0; i < 8; ++i) {
      auto n = parseInteger(t[from + size_t(i)].text);
      if (!n || *n < low || *n > high) {
        d_.error(t[from + size_t(i)].at, score_.exact ? "an operator value is a 16-bit number: not " + t[from + size_t(i)].text
                                                      : "an operator value is a byte, 0 to 255: not " + t[from + size_t(i)].text);
        return false;
      }
      v[i] = int16_t(uint16_t(*n));
    }
    out = {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]};
    return true;
  }

  void definePatch(const std::vector<Token>& t) {
    if (t.size() < 2 || !isName(t[1].text)) {
      d_.error(t.size() < 2 ? t[0].at : t[1].at, "expected 'patch NAME V1 ... V8 [fb VALUE]'");
      return;
    }
    Patch p{nullptr, {}, -1, nullptr};
    if (!operatorValues(t, 2, p.instrument)) return;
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
    own_patches_[t[1].text] = p;
  }

  void instrument(const std::vector<Token>& t) {
    if (!headerReady(t[0].at)) return;
    if (t.size() < 3) {
      d_.error(t.back().at, "expected 'instrument CHANNEL NAME [soft N]' or eight values");
      return;
    }
    int c = channelNumber(t[1]);
    if (c < 0) return;
    if (have_instrument_[size_t(c)]) {
      d_.error(t[0].at, "channel " + t[1].text + " already has an instrument");
      return;
    }
    Instrument inst;
    int16_t connection = -1;
    if (isName(t[2].text)) {
      const Patch* p = nullptr;
      auto own = own_patches_.find(t[2].text);
      if (own != own_patches_.end()) p = &own->second;
      if (!p) p = findPatch(t[2].text);
      if (!p) {
        std::string names;
        for (const Patch& lib : patchLibrary()) names += std::string(names.empty() ? "" : ", ") + lib.name;
        d_.error(t[2].at, "unknown patch '" + t[2].text + "' (built in: " + names + "; or give eight values)");
        return;
      }
      inst = p->instrument;
      connection = p->connection;
      if (t.size() == 5 && t[3].text == "soft") {
        auto n = parseInteger(t[4].text);
        const int carrier_tl = inst.carrierLevel & 0x3F, modulator_tl = inst.modulatorLevel & 0x3F;
        const bool additive = connection >= 0 && (connection & 1);
        if (!n || *n < 0 || carrier_tl + *n > 63 || (additive && modulator_tl + *n > 63)) {
          d_.error(t[4].at, "soft N lowers the level by N steps of 0.75 dB; here N can be 0 to " +
                                std::to_string(63 - std::max(carrier_tl, additive ? modulator_tl : 0)));
          return;
        }
        inst.carrierLevel = int16_t(inst.carrierLevel + *n);
        if (additive) inst.modulatorLevel = int16_t(inst.modulatorLevel + *n);
      } else if (t.size() != 3) {
        d_.error(t[3].at, "expected 'instrument CHANNEL NAME [soft N]'");
        return;
      }
    } else {
      if (!operatorValues(t, 2, inst)) return;
      if (t.size() != 10) {
        d_.error(t[10].at, "an instrument by value has exactly eight numbers");
        return;
      }
    }
    score_.instruments[size_t(c)] = inst;
    score_.connection[size_t(c)] = connection;
    have_instrument_[size_t(c)] = true;
  }

  void definePhrase(const std::vector<Token>& t) {
    if (t.size() < 3 || !isName(t[1].text) || (t[2].text != "=" && t[2].text != "+=")) {
      d_.error(t.size() < 2 ? t[0].at : t[1].at, "expected 'let NAME = notes ...' or 'let NAME += notes ...'");
      return;
    }
    std::vector<Token>& body = phrases_[t[1].text];
    if (t[2].text == "=") body.clear();
    body.insert(body.end(), t.begin() + 3, t.end());
  }

  // ---- channel lines ----

  void channelLine(std::vector<Token>& t, size_t colon) {
    if (!headerReady(t[0].at)) return;
    any_channel_line_ = true;
    Token first = t[0];
    Token number{first.text.substr(0, colon), first.at};
    int c = channelNumber(number);
    if (c < 0) return;
    std::string rest = first.text.substr(colon + 1);
    std::vector<Token> items;
    if (!rest.empty()) items.push_back({rest, shifted(first.at, colon + 1)});
    items.insert(items.end(), t.begin() + 1, t.end());
    channel_ = c;
    parseItems(items, 0, 0);
  }

  // transpose: semitones added to every note (from "$NAME+12").
  void parseItems(const std::vector<Token>& items, int depth, int transpose) {
    for (size_t i = 0; i < items.size(); ++i) {
      // Phrases that use each other twice over grow exponentially; past this
      // many items no song could hold them anyway.
      if (++items_read_ > kMaxItemsRead) {
        if (items_read_ == kMaxItemsRead + 1)
          d_.error(items[i].at, "the phrases expand to more than " + std::to_string(kMaxItemsRead) +
                                    " items: far more than a song holds");
        return;
      }
      const Token& tok = items[i];
      const std::string& s = tok.text;
      auto argument = [&](const char* usage) -> const Token* {
        if (i + 1 < items.size()) return &items[++i];
        d_.error(tok.at, std::string("expected '") + usage + "'");
        return nullptr;
      };
      if (s[0] == '$') {
        const size_t sign = s.find_first_of("+-");
        const std::string name = s.substr(1, sign == std::string::npos ? std::string::npos : sign - 1);
        std::optional<long> shift = 0L;
        if (sign != std::string::npos) shift = parseInteger(s.substr(sign + (s[sign] == '+' ? 1 : 0)));
        auto phrase = phrases_.find(name);
        if (!shift || *shift < -96 || *shift > 96) {
          d_.error(shifted(tok.at, sign), "'$NAME+N' or '$NAME-N' transposes by N semitones");
        } else if (phrase == phrases_.end()) {
          d_.error(tok.at, "no phrase named '" + name + "' (define it with 'let " + name + " = ...')");
        } else if (std::find(expanding_.begin(), expanding_.end(), name) != expanding_.end()) {
          d_.error(tok.at, "the phrase '" + name + "' uses itself");
        } else if (depth >= 16) {
          d_.error(tok.at, "phrases nest too deeply (does '" + s + "' use itself?)");
        } else {
          expanding_.push_back(name);
          parseItems(phrase->second, depth + 1, transpose + int(*shift));
          expanding_.pop_back();
        }
      } else if (s == "|" || s == "||" || s == "|]") {
        barLine(tok, BarEdge::Plain);
      } else if (s == "|:") {
        barLine(tok, BarEdge::Other);
        openRepeat(tok);
      } else if (s.rfind(":|", 0) == 0) {
        barLine(tok, BarEdge::Other);
        closeRepeat(tok);
      } else if (s == "[1") {
        barLine(tok, BarEdge::Other, false);
        firstEnding(tok);
      } else if (s == "[2") {
        barLine(tok, BarEdge::Other, false);
        if (!voice().ending_two_allowed) d_.error(tok.at, "'[2' must follow the ':|' that closes a '[1' ending");
        voice().ending_two_allowed = false;
      } else if (s == "end") {
        Event e{EventKind::End, tok.at};
        push(e);
        voice().ended = true;
        voice().ended_at = tok.at;
      } else if (s == "_" || s.rfind("_*", 0) == 0) {
        long count = 1;
        if (s.size() > 1) {
          auto n = parseInteger(s.substr(2));
          if (!n || *n < 1 || *n > kMaxNoteStreamEntries) {
            d_.error(shifted(tok.at, 2), "'_*N' writes N empty entries, N from 1 to 32767");
            continue;
          }
          count = *n;
        }
        for (long k = 0; k < count; ++k) push({EventKind::Empty, tok.at});
      } else if (s == "len" || s == "block" || s == "raw") {
        if (!score_.exact) {
          d_.error(tok.at, "'" + s + "' writes an entry as it is, for exact scores; in a musical score " +
                               (s == "len"     ? "write the length on the note (C4/8, C4:25)"
                                : s == "block" ? "write the octave on the note (C#4)"
                                               : "use notes and commands"));
          if (s != "raw") ++i;
          continue;
        }
        const Token* arg = argument((s + " VALUE").c_str());
        if (!arg) continue;
        auto v = parseInteger(arg->text);
        if (!v || *v < -32768 || *v > (s == "raw" ? 65535 : 32767)) {
          d_.error(arg->at, "'" + s + "' takes a 16-bit number, not " + arg->text);
          continue;
        }
        EventKind kind = s == "len" ? EventKind::Length : s == "block" ? EventKind::Block : EventKind::Raw;
        Event e{kind, tok.at};
        e.value = int(int16_t(uint16_t(*v)));
        push(e);
      } else if (s == "wave" || s == "fb") {
        const Token* arg = argument((s + " VALUE").c_str());
        if (!arg) continue;
        auto v = parseInteger(arg->text);
        const long low = score_.exact ? -32768 - kOperandBias : 0;
        const long high = score_.exact ? 32767 - kOperandBias : (s == "wave" ? 3 : 255);
        if (!v || *v < low || *v > high) {
          d_.error(arg->at, s == "wave" ? "the OPL2 has waveforms 0 to 3, not " + arg->text
                                        : "fb takes the feedback/connection byte (feedback × 2, + 1 for additive), "
                                          "0 to 255, not " + arg->text);
          continue;
        }
        Event e{s == "wave" ? EventKind::Wave : EventKind::Feedback, tok.at};
        e.value = int(*v);
        push(e);
      } else if (s == "gap") {
        const Token* arg = argument("gap HUNDREDTHS");
        if (!arg) continue;
        auto v = parseInteger(arg->text);
        if (score_.exact) {
          d_.error(tok.at, "'gap' shortens notes in musical scores; an exact score writes its rests itself");
          continue;
        }
        if (!v || *v < 0 || *v > 100) {
          d_.error(arg->at, "gap is 0 to 100 hundredths of a second, not " + arg->text);
          continue;
        }
        Event e{EventKind::Gap, tok.at};
        e.value = int(*v) * 10;
        push(e);
      } else if (s[0] == 'r' && (s.size() == 1 || s[1] == '/' || s[1] == ':')) {
        rest(tok);
      } else if (letterSemitone(char(std::toupper(uint8_t(s[0])))) >= 0) {
        note(tok, transpose);
      } else {
        d_.error(tok.at, std::isalpha(uint8_t(s[0])) ? "unknown note '" + s + "' (notes are A to G)"
                                                     : "unknown item '" + s + "'");
      }
    }
  }

  Voice& voice() { return voices_[size_t(channel_)]; }
  std::vector<Event>& events() { return score_.events[size_t(channel_)]; }

  void push(const Event& e) {
    Voice& v = voice();
    if (v.tie_index >= 0) {
      d_.error(v.tie_at, "a tie '~' must be followed by the same note");
      v.tie_index = -1;
    }
    events().push_back(e);
  }

  // Reads "/D" with dots, or ":H", from s at i. Returns false on an error.
  bool lengthSuffix(const Token& tok, size_t i, double& ms, Frac& frac, bool& timed) {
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
      d_.error(shifted(tok.at, i), "this note value lasts " + std::to_string(int(ms / 1000)) +
                                       " s at tempo " + std::to_string(int(tempo_)) +
                                       ": lengths must fit in 16 bits (327.67 s)");
      return false;
    }
    return onlyMarksFollow(tok, j);
  }

  // Only the staccato mark and the tie may follow a length.
  bool onlyMarksFollow(const Token& tok, size_t j) {
    const std::string& s = tok.text;
    while (j < s.size() && (s[j] == '\'' || s[j] == '~')) ++j;
    if (j == s.size()) return true;
    d_.error(shifted(tok.at, j), "unexpected '" + s.substr(j) + "' in '" + s + "'");
    return false;
  }

  double fracMs(Frac f) const { return double(f.n) / double(f.d) * 4.0 * 60000.0 / tempo_; }

  void addToBar(Frac f, bool timed) {
    Voice& v = voice();
    if (timed)
      v.bar = v.bar + f;
    else
      v.bar_untimed = true;
  }

  void rest(const Token& tok) {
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

  void note(const Token& tok, int transpose) {
    const std::string& s = tok.text;
    Voice& v = voice();
    int semitone = letterSemitone(char(std::toupper(uint8_t(s[0]))));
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
    const int absolute = octave * 12 + semitone + transpose;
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
    static constexpr int16_t kCodeOfPitchClass[12] = {67, 17, 68, 18, 69, 70, 20, 71, 21, 65, 15, 66};
    Event e{EventKind::Note, tok.at};
    e.code = kCodeOfPitchClass[pc];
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
    } else {
      push(e);
      if (tie) {
        if (score_.exact) d_.error(tok.at, "ties are for musical scores");
        v.tie_index = int(events().size()) - 1;
        v.tie_at = tok.at;
      }
    }
    if (!score_.exact) addToBar(f, timed);
  }

  void barLine(const Token& tok, BarEdge edge, bool is_bar_end = true) {
    Voice& v = voice();
    if (is_bar_end && time_.n > 0 && !v.bar_untimed && v.bar.exact && !score_.exact) {
      const bool complete = v.bar == time_;
      const bool long_bar = time_.less(v.bar);
      const bool both_plain = v.bar_from == BarEdge::Plain && edge == BarEdge::Plain;
      const bool empty = v.bar.n == 0;
      if (!complete && !empty && (long_bar || both_plain))
        d_.error(tok.at, "bar " + std::to_string(v.bar_number) + " of channel " + std::to_string(channel_ + 1) +
                             " lasts " + v.bar.text() + ", but the time is " + time_.text());
    }
    if (is_bar_end && v.bar.n != 0) ++v.bar_number;
    v.bar = Frac{0, 1};
    v.bar_untimed = false;
    v.bar_from = edge;
  }

  void openRepeat(const Token& tok) { voice().repeats.push_back({events().size(), std::nullopt, tok.at}); }

  void firstEnding(const Token& tok) {
    Voice& v = voice();
    if (v.repeats.empty()) v.repeats.push_back({v.repeat_floor, std::nullopt, tok.at});
    v.repeats.back().ending = events().size();
  }

  void closeRepeat(const Token& tok) {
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
    for (long k = 1; k < times; ++k) ev.insert(ev.end(), part.begin(), part.end());
    v.repeat_floor = ev.size();
    v.ending_two_allowed = r.ending.has_value();
    if (reopen) openRepeat(tok);
  }

  void finish(int last_line) {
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
      if (!have_instrument_[size_t(c)])
        d_.error({last_line, 1}, "channel " + std::to_string(c + 1) + " has no instrument (add 'instrument " +
                                     std::to_string(c + 1) + " piano', or another patch)");
      if (v.tie_index >= 0) d_.error(v.tie_at, "a tie '~' must be followed by the same note");
      if (!v.repeats.empty()) d_.error(v.repeats.back().at, "this '|:' has no ':|' to close it");
    }
  }

  std::string_view text_;
  Diagnostics& d_;
  ParsedScore score_;
  bool have_version_ = false;
  bool any_channel_line_ = false;
  std::vector<bool> have_instrument_;
  std::vector<Voice> voices_;
  int channel_ = 0;
  double tempo_ = 120;
  Frac time_{0, 1};
  std::map<std::string, Patch> own_patches_;
  std::map<std::string, std::vector<Token>> phrases_;
  std::vector<std::string> expanding_;  // the phrases being expanded, outermost first
  static constexpr long kMaxItemsRead = 1000000;
  long items_read_ = 0;
};

}  // namespace

ParsedScore parseScore(std::string_view text, Diagnostics& diagnostics) { return Parser(text, diagnostics).parse(); }

std::string noteName(int16_t code, int block) {
  const NoteInfo* note = findNote(code);
  if (!note) return "?";
  if (block < 0 || block > 7) return note->staffName;
  return std::string(note->staffName) + std::to_string(code == 67 ? block + 1 : block);
}

}  // namespace vorsel::compose
