// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The score parser, one class over the grammar's parts, each in its own file:
// the line loop and the checks at the end (score_parser.cpp), directives
// (directives.cpp), the items of channel lines and phrases
// (channel_items.cpp), notes, rests and their lengths (notes.cpp), and bars,
// repeats and endings (bars.cpp).
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/compose/fraction.h"
#include "tools/compose/score_model.h"
#include "tools/compose/score_text.h"

namespace vorsel::compose {

// The pitch class (0 for C, 11 for B) of a note letter A-G, or -1.
int letterPitchClass(char letter);

class ScoreParser {
 public:
  ScoreParser(std::string_view text, Diagnostics& d) : text_(text), d_(d) {}
  ParsedScore parse();

 private:
  struct Repeat {
    size_t start;
    std::optional<size_t> ending;
    Location at;
  };
  enum class BarEdge { Start, Plain, Other };
  // What a channel's lines carry from one item to the next.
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
    bool full = false;  // it has more events than a song stores entries
  };
  // The items of a channel line or a phrase, read left to right.
  struct ItemReader {
    const Tokens& items;
    size_t at = 0;
    const Token& token() const { return items[at]; }
  };

  // score_parser.cpp
  void parseLine(Tokens& tokens);
  bool headerReady(Location at);
  int channelNumber(const Token& tok);
  void finish(int last_line);

  // directives.cpp
  void directive(const Tokens& t);
  bool need(const Tokens& t, size_t count, const char* usage);
  void versionDirective(const Tokens& t);
  void channelsDirective(const Tokens& t);
  void exactDirective(const Tokens& t);
  void rowsDirective(const Tokens& t);
  void tempoDirective(const Tokens& t);
  void timeDirective(const Tokens& t);
  void enabledDirective(const Tokens& t);
  void patchDirective(const Tokens& t);
  void instrumentDirective(const Tokens& t);
  bool namedInstrument(const Tokens& t, Instrument& inst, int16_t& connection);
  void letDirective(const Tokens& t);
  void parseVersion(const Token& tok);
  bool operatorValues(const Tokens& t, size_t from, Instrument& out);

  // channel_items.cpp
  void channelLine(Tokens& t, size_t colon);
  void parseItems(const Tokens& items);
  const Token* argument(ItemReader& r, const std::string& usage);
  void phraseItem(ItemReader& r);
  void endItem(ItemReader& r);
  void emptyItem(ItemReader& r);
  void exactEntryItem(ItemReader& r);
  void registerItem(ItemReader& r);
  void gapItem(ItemReader& r);
  void restItem(ItemReader& r);
  void noteItem(ItemReader& r);
  void unknownItem(ItemReader& r);
  Voice& voice() { return voices_[size_t(channel_)]; }
  std::vector<Event>& events() { return score_.events[size_t(channel_)]; }
  // Adds the event to the current channel; false when the channel is full.
  bool push(const Event& e);

  // notes.cpp
  bool lengthSuffix(const Token& tok, size_t i, double& ms, Frac& frac, bool& timed);
  bool onlyMarksFollow(const Token& tok, size_t j);
  double fracMs(Frac f) const;
  void addToBar(Frac f, bool timed);
  void rest(const Token& tok);
  void note(const Token& tok);

  // bars.cpp
  void barItem(ItemReader& r);
  void barLine(const Token& tok, BarEdge edge, bool is_bar_end = true);
  void openRepeat(const Token& tok);
  void firstEnding(const Token& tok);
  void closeRepeat(const Token& tok);
  bool roomFor(long events, Location at);

  std::string_view text_;
  Diagnostics& d_;
  ParsedScore score_;
  bool have_version_ = false;
  bool any_channel_line_ = false;
  Location channels_at_;
  std::vector<bool> have_instrument_;
  std::vector<bool> instrument_failed_;  // an 'instrument' line for the channel had a mistake
  std::vector<Voice> voices_;
  int channel_ = 0;
  double tempo_ = 120;
  std::string tempo_text_ = "120";
  Frac time_{0, 1};
  std::string time_text_;  // as written: "4/4", not "1/1"
  std::map<std::string, Patch> own_patches_;
  std::map<std::string, Tokens> phrases_;
  std::vector<std::string> expanding_;  // the phrases being expanded, outermost first
  int transpose_ = 0;                   // semitones added to every note (from "$NAME+12")
  static constexpr long kMaxItemsRead = 1000000;
  long items_read_ = 0;
};

}  // namespace vorsel::compose
