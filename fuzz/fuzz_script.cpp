// SPDX-License-Identifier: LGPL-2.1-or-later
// The headless script parser over any text: it accepts or names the bad
// line, and what it accepts is in time order with well-formed events.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "frontends/headless/script.h"

using namespace vorsel;

// The whole input goes to parseScript as one script, and its result picks the checks: a refusal is
// judged by its message and the untouched list, an acceptance by a walk over the events with tests
// that depend on their kind.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<ScriptEvent> events;
  std::string error;
  if (!parseScript(text, events, error)) {
    FUZZ_CHECK(error.rfind("script line ", 0) == 0, "a refusal names its line");
    // The list starts empty, so this catches events read before the bad line and left behind.
    FUZZ_CHECK(events.empty(), "a refused script leaves the events alone");
    return 0;
  }
  FUZZ_CHECK(error.empty(), "an accepted script sets no error");
  for (size_t i = 0; i < events.size(); ++i) {
    const ScriptEvent& e = events[i];
    // Equal times pass, as events may share a moment; the first event has no predecessor, and i -
    // 1 would wrap at 0.
    if (i > 0) FUZZ_CHECK(events[i - 1].time_us <= e.time_us, "events in time order");
    // The limit is in microseconds: 1e15 is a billion seconds, and a double holds it exactly.
    FUZZ_CHECK(e.time_us <= uint64_t(1e15), "times within range");
    switch (e.kind) {
      case ScriptEvent::Kind::Keys:
        FUZZ_CHECK(!e.keys.empty(), "a key event has keys");
        break;
      case ScriptEvent::Kind::Screenshot:
      case ScriptEvent::Kind::TextDump:
        FUZZ_CHECK(!e.path.empty() && e.path.find_first_of(" \t\n") == std::string::npos,
                   "a capture names one file");
        break;
      case ScriptEvent::Kind::Mouse:
        FUZZ_CHECK(e.x >= -100000 && e.x <= 100000 && e.y >= -100000 && e.y <= 100000, "coordinates in range");
        break;
      case ScriptEvent::Kind::Opl:
      case ScriptEvent::Kind::Card:
      case ScriptEvent::Kind::Quit:
        break;
    }
  }
  // The same text parses the same way again.
  std::vector<ScriptEvent> again;
  // The left operand runs first, so the new list is filled before its size is compared.
  FUZZ_CHECK(parseScript(text, again, error) && again.size() == events.size(), "parsing is repeatable");
  return 0;
}
