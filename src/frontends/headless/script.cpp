// SPDX-License-Identifier: LGPL-2.1-or-later
#include "frontends/headless/script.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

#include "machine/synth.h"

namespace vorsel {

namespace {

// The key names are case-sensitive. The arrows are two bytes, 0 and then a scan character, and
// both must reach the keyboard buffer in that order.
const std::map<std::string, std::vector<uint8_t>>& namedKeys() {
  static const std::map<std::string, std::vector<uint8_t>> keys = {
      {"Esc", {27}},      {"Enter", {13}},    {"Tab", {9}},       {"Backspace", {8}},
      {"Space", {' '}},   {"Up", {0, 'H'}},   {"Down", {0, 'P'}}, {"Left", {0, 'K'}},
      {"Right", {0, 'M'}}};
  return keys;
}

bool parseTime(const std::string& word, uint64_t& time_us) {
  // strtod would also take leading blanks, signs, "inf" and "nan", so the first character must be
  // a digit or a point. The cast is needed because isdigit is undefined for negative char values.
  if (word.empty() || !(std::isdigit(static_cast<unsigned char>(word[0])) || word[0] == '.')) return false;
  char* end = nullptr;
  double seconds = std::strtod(word.c_str(), &end);
  // Anything left after the number is an error, so "1.5s" fails, as does a lone ".", where strtod
  // consumes nothing. The upper limit of 1e9 seconds is 1e15 microseconds, which fits the 64-bit
  // time easily.
  if (*end != '\0' || !std::isfinite(seconds) || seconds < 0 || seconds > 1e9) return false;
  time_us = uint64_t(std::llround(seconds * 1e6));
  return true;
}

bool parseCoordinate(const std::string& word, int& value) {
  if (word.empty()) return false;
  char* end = nullptr;
  long v = std::strtol(word.c_str(), &end, 10);
  // strtol clamps a value too large for long to its limits, which the range check then refuses.
  // Checking before the conversion to int keeps that conversion exact.
  if (*end != '\0' || v < -100000 || v > 100000) return false;
  value = int(v);
  return true;
}

// The rest of the line after the first n blank-separated words.
std::string restAfterWords(const std::string& line, int n) {
  // After each round, at stands on the blank that ends the word. For "2 type  hi" and n = 2 it
  // ends on the first blank after "type"; only that one is dropped, so the result is " hi" with
  // its second blank kept.
  size_t at = 0;
  for (int i = 0; i < n; ++i) {
    at = line.find_first_not_of(" \t", at);
    at = line.find_first_of(" \t", at);
    if (at == std::string::npos) return "";
  }
  return at + 1 <= line.size() ? line.substr(at + 1) : "";
}

}  // namespace

bool parseScript(const std::string& text, std::vector<ScriptEvent>& events, std::string& error) {
  std::istringstream in(text);
  std::string raw;
  int line_number = 0;
  // Events gather here and move to the caller only at the end, so a malformed line leaves the
  // caller's list as it was.
  std::vector<ScriptEvent> parsed;
  while (std::getline(in, raw)) {
    ++line_number;
    // getline leaves the carriage return of a CRLF file, which would otherwise become part of
    // typed text.
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    auto fail = [&](const std::string& why) {
      error = "script line " + std::to_string(line_number) + ": " + why + ": " + raw;
      return false;
    };
    std::string line = raw;
    std::istringstream words_in(line);
    std::vector<std::string> words;
    for (std::string w; words_in >> w;) words.push_back(w);
    // Extraction never yields an empty word, so reading the first character is valid here and in
    // the comment search below.
    if (words.empty() || words[0][0] == '#') continue;

    ScriptEvent e;
    if (!parseTime(words[0], e.time_us))
      return fail("bad time '" + words[0] + "': expected seconds from 0 to 1000000000");
    if (words.size() < 2) return fail("missing event");
    const std::string& verb = words[1];
    if (verb == "type") {
      // The text keeps its blanks, and '#' is an ordinary character in it.
      std::string typed = restAfterWords(line, 2);
      if (typed.empty()) return fail("type needs text");
      e.kind = ScriptEvent::Kind::Keys;
      e.keys.assign(typed.begin(), typed.end());
      parsed.push_back(e);
      continue;
    }
    // A comment may follow the other events.
    auto hash = std::find_if(words.begin() + 2, words.end(), [](const std::string& w) { return w[0] == '#'; });
    // The search starts at the third word, so "key #" has no argument and fails; a '#' has to be
    // entered with type. The argument count below leaves out the comment.
    words.erase(hash, words.end());
    size_t args = words.size() - 2;
    if (verb == "mouse") {
      if (args < 2 || args > 4) return fail("mouse needs x y [left] [right]");
      if (!parseCoordinate(words[2], e.x) || !parseCoordinate(words[3], e.y))
        return fail("bad coordinate: expected whole numbers from -100000 to 100000");
      // The buttons may come in either order, but a repeated one falls through to the error, so
      // "left left" is refused.
      for (size_t i = 4; i < words.size(); ++i) {
        if (words[i] == "left" && !e.left)
          e.left = true;
        else if (words[i] == "right" && !e.right)
          e.right = true;
        else
          return fail("unknown button '" + words[i] + "'");
      }
      e.kind = ScriptEvent::Kind::Mouse;
    } else if (verb == "key") {
      if (args != 1) return fail("key needs one key name");
      // Names are tried before single characters. A blank cannot be given as a character, since
      // blanks separate words, hence the name Space.
      auto named = namedKeys().find(words[2]);
      if (named != namedKeys().end())
        e.keys = named->second;
      else if (words[2].size() == 1)
        e.keys = {uint8_t(words[2][0])};
      else
        return fail("unknown key '" + words[2] + "'");
      e.kind = ScriptEvent::Kind::Keys;
    } else if (verb == "screenshot" || verb == "textdump") {
      if (args != 1) return fail(verb + " needs one file name");
      e.path = words[2];
      e.kind = verb == "screenshot" ? ScriptEvent::Kind::Screenshot : ScriptEvent::Kind::TextDump;
    } else if (verb == "opl") {
      if (args != 1) return fail("opl needs one core");
      if (!parseOplCore(words[2], e.core)) return fail("unknown core '" + words[2] + "' (" + oplCoreChoices() + ")");
      e.kind = ScriptEvent::Kind::Opl;
    } else if (verb == "card") {
      if (args != 1) return fail("card needs one model");
      if (!parseCardModel(words[2], e.card))
        return fail("unknown card '" + words[2] + "' (" + cardModelChoices() + ")");
      e.kind = ScriptEvent::Kind::Card;
    } else if (verb == "quit") {
      if (args != 0) return fail("quit takes nothing");
      e.kind = ScriptEvent::Kind::Quit;
    } else {
      return fail("unknown event '" + verb + "'");
    }
    parsed.push_back(e);
  }
  // The sort must be stable: events of equal time keep their file order, so a mouse press and a
  // screenshot at the same time happen as written.
  std::stable_sort(parsed.begin(), parsed.end(),
                   [](const ScriptEvent& a, const ScriptEvent& b) { return a.time_us < b.time_us; });
  events = std::move(parsed);
  return true;
}

}  // namespace vorsel
