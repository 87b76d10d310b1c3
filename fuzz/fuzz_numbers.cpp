// SPDX-License-Identifier: LGPL-2.1-or-later
// The numbers of the command line and of script lines over any text: an
// option value is accepted only within its limit (and then means what it
// says), or refused with a message that names the option and the expected
// range; a script time or coordinate likewise.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "frontends/command_line.h"
#include "frontends/headless/script.h"
#include "fuzz/fuzz_support.h"

using namespace vorsel;

namespace {

const char* const kNumberOptions[] = {"--seconds", "--loops", "--fade", "--pass-rate", "--card-base", "--scale"};

void checkOption(const std::string& option, const std::string& value) {
  std::vector<std::string> args = {"--headless", "--seconds", "1", "--wav", "out.wav", option, value};
  if (option == "--scale") args = {option, value};
  Options o;
  std::string error;
  if (!parseCommandLine(args, o, error)) {
    FUZZ_CHECK(error.find(option) != std::string::npos, "a refusal names the option");
    FUZZ_CHECK(error.find("expected") != std::string::npos, "a refusal says what is expected");
    return;
  }
  FUZZ_CHECK(o.seconds.has_value() || option == "--scale", "a headless run has its seconds");
  if (o.seconds) {
    FUZZ_CHECK(std::isfinite(*o.seconds) && *o.seconds > 0 && *o.seconds <= 1e9, "seconds within the limit");
    // The run's end in microseconds and in frames cannot overflow.
    FUZZ_CHECK(*o.seconds * 1e6 < 1.8e19 && *o.seconds * 44100 < 9.2e18, "the end fits its counters");
  }
  FUZZ_CHECK(o.fade_seconds >= 0 && o.fade_seconds <= 1e9, "the fade within the limit");
  FUZZ_CHECK(o.loops >= 0 && o.loops <= 1000000, "loops within the limit");
  FUZZ_CHECK(o.pass_rate >= 100 && o.pass_rate <= 100000, "pass rate within the limit");
  FUZZ_CHECK(o.card_base >= 0x210 && o.card_base <= 0x280 && o.card_base % 0x10 == 0, "card base is one of eight");
  FUZZ_CHECK(o.scale >= 0 && o.scale <= 16, "scale within the limit");
}

void checkScriptNumbers(const std::string& word, const std::string& other) {
  for (const std::string& line : {word + " quit\n", "0 mouse " + word + " " + other + "\n"}) {
    std::vector<ScriptEvent> events;
    std::string error;
    if (!parseScript(line, events, error)) {
      FUZZ_CHECK(error.rfind("script line 1: ", 0) == 0, "a refusal names its line");
      FUZZ_CHECK(error.find("expected") != std::string::npos || error.find("unknown") != std::string::npos ||
                     error.find("needs") != std::string::npos || error.find("takes") != std::string::npos,
                 "a refusal says why");
      continue;
    }
    for (const ScriptEvent& e : events) {
      FUZZ_CHECK(e.time_us <= uint64_t(1e15), "a time within the limit");
      if (e.kind == ScriptEvent::Kind::Mouse)
        FUZZ_CHECK(e.x >= -100000 && e.x <= 100000 && e.y >= -100000 && e.y <= 100000, "coordinates in range");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string option = kNumberOptions[data[0] % std::size(kNumberOptions)];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  // The value as one word (a command line cannot hold a NUL), and a second
  // word for the script's other coordinate.
  const std::string value = text.substr(0, text.find('\0'));
  const size_t blank = value.find_first_of(" \t\r\n");
  const std::string word = value.substr(0, blank);
  const std::string other = blank == std::string::npos ? "0" : value.substr(blank + 1);
  checkOption(option, value);
  if (!word.empty() && other.find_first_of(" \t\r\n#") == std::string::npos) checkScriptNumbers(word, other.empty() ? "0" : other);
  return 0;
}
