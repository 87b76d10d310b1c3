// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// What the score parser hands to the entry writer: the header and, per
// channel, a flat list of events (repeats and phrases already expanded).
#include <string>
#include <vector>

#include "tools/compose/compose.h"

namespace vorsel::compose {

class Diagnostics {
 public:
  explicit Diagnostics(std::string file) : file_(std::move(file)) {}
  void error(Location at, std::string message) { add(at, std::move(message), false); }
  void warning(Location at, std::string message) { add(at, std::move(message), true); }
  bool failed() const { return errors_ > 0; }
  std::vector<Diagnostic> take() { return std::move(list_); }

 private:
  void add(Location at, std::string message, bool warning) {
    list_.push_back({file_, at, std::move(message), warning});
    if (!warning) ++errors_;
  }
  std::string file_;
  std::vector<Diagnostic> list_;
  int errors_ = 0;
};

enum class EventKind { Note, Rest, Empty, Raw, Length, Block, Wave, Feedback, End, Gap };

struct Event {
  EventKind kind;
  Location at;
  int16_t code = 0;       // Note: its NoteTable code
  int block = -1;         // Note: its block; -1 for a bare letter (exact scores)
  double ms = -1;         // Note, Rest: length in milliseconds; -1 for none
  int value = 0;          // Length, Block, Wave, Feedback, Raw, Rest (hundredths), Gap (ms)
  bool staccato = false;  // Note: sounds for half its value
};

struct ParsedScore {
  float version = 1.11f;
  int channels = 0;
  bool exact = false;
  int rows = 0;  // the rows directive; 0 when absent
  Location rows_at;
  std::vector<Instrument> instruments;  // per channel
  std::vector<int16_t> connection;      // per channel: the patch's C0 value, or -1
  std::vector<int16_t> enabled;         // per channel
  std::vector<std::vector<Event>> events;  // per channel
};

// Parses the text; errors and warnings go to diagnostics.
ParsedScore parseScore(std::string_view text, Diagnostics& diagnostics);

// Writes every channel's entries and builds the song file.
std::optional<Compiled> writeSong(const ParsedScore& score, Diagnostics& diagnostics);

}  // namespace vorsel::compose
