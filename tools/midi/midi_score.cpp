// SPDX-License-Identifier: LGPL-2.1-or-later
// The score of the imported voices, written while a model of the player
// reads it. Each channel's entries are written at the pass the player
// reaches them, so each length is chosen knowing when its note keys on: a
// length (whole hundredths) brings the channel to a few milliseconds before
// the next note, and empty entries (a pass each) make up the rest. The
// score is exact: every entry as placed. Written sparingly (for a piece that
// does not fit otherwise), a length or rest carries the timing alone while
// it lands within a few milliseconds, and a gap of a few hundredths is
// played through: empty entries only where the error would pass that.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "playback/note_table.h"
#include "tools/compose/compose.h"
#include "tools/midi/midi_import.h"
#include "tools/midi/song_playback.h"

namespace vorsel::midi {

namespace {

constexpr double kPassMs = 1.0;
// From the pass at which a held note or rest ends to the pass that reads the
// next entry: the first pass at or after the end, then one more.
constexpr double kWaitEndMs = 1.5;
constexpr int kMostPads = 9;
constexpr double kOverhangMs = 50.0;  // the other channels outlast the end, so none starts again by itself
constexpr int16_t kLoadBlock = 4;

// How closely each note is placed, against how many entries it takes.
struct Placing {
  double ahead_ms;   // a length or rest aims this far before the next note; empty entries fill it
  long long gap_cs;  // a gap this short is played through: the note lasts until the next
  bool sparing;      // a key-on up to late_ms late or early_ms early needs no empty entries
  double late_ms, early_ms;
};
constexpr Placing kExact{3.0, 1, false, 0.0, 0.0};
// The next note's own commands may cost it a pass or two: lengths aim a
// millisecond ahead and never more than 2.5 late, so a key-on stays within
// 4.5 ms of the file.
constexpr Placing kSparing{1.0, 3, true, 2.5, 4.5};

class VoiceWriter {
 public:
  VoiceWriter(const SongVoice& voice, int channel, double end_ms, Placing placing, size_t rows)
      : v_(voice), p_(placing), channel_(channel), ends_song_(channel == 1), end_ms_(end_ms), rows_(rows) {
    const compose::Patch* patch = compose::findPatch(voice.patch);
    connection_ = patch ? patch->connection : -1;
  }

  // Writes the next entries, the player being at now_ms; false when done.
  bool refill(double now, std::vector<int16_t>& column) {
    col_ = &column;
    const size_t before = col_->size();
    if (!started_) {
      started_ = true;
      if (connection_ >= 0) command(kCodeFeedback, connection_ + kOperandBias, "fb " + std::to_string(connection_));
    } else if (next_ < v_.notes.size()) {
      writeNote(now);
    } else if (!tail_written_) {
      tail(now);
    }
    return col_->size() > before;
  }
  // What the model did not reach, from the channel's own idea of its time.
  void finish(std::vector<int16_t>& column) {
    while (refill(last_end_ms_, column)) {
    }
  }

  // The channel's lines of the score, twelve words a line, each line with
  // the time of its first word.
  std::string text() const { return words_ == 0 ? text_ : text_ + lineEnd(); }
  double fullAt() const { return full_ms_; }

 private:
  void put(int16_t value) { col_->push_back(value); }
  // Written as the words come: a long piece keeps no list of them.
  void word(const std::string& text) {
    if (words_ == 0) {
      text_ += std::to_string(channel_) + ":";
      line_ms_ = at_ms_;
    }
    text_ += " " + text;
    if (++words_ == 12) text_ += lineEnd(), words_ = 0;
  }
  std::string lineEnd() const {
    char comment[32];
    std::snprintf(comment, sizeof comment, "  # %.2f s\n", line_ms_ / 1000.0);
    return comment;
  }
  void command(int16_t code, int operand, std::string text) {
    put(code);
    put(int16_t(operand));
    word(text);
  }

  int blockOf(const Note& n) const { return (n.key - 13) / 12; }
  int16_t codeOf(const Note& n) const { return NoteTable[(n.key - 13) % 12].code; }
  double endOf(size_t k) const {
    const Note& n = v_.notes[k];
    if (k + 1 < v_.notes.size() && v_.notes[k + 1].start_cs - n.end_cs <= p_.gap_cs) return v_.notes[k + 1].start_ms;
    return double(n.end_cs) * 10.0;
  }

  // Keeping the length costs no entries while empty entries can make up
  // what it falls short; sparing, while the next note lands close enough
  // (legato) or this one keeps most of its length (before a rest).
  int chooseLength(double want, bool legato) const {
    if (!p_.sparing) {
      if (length_ >= 0 && want >= length_ - 0.1 && want <= length_ + kMostPads / 20.0) return length_;
      return int(std::clamp<long>(std::lround(want), 0, kLongestNoteCs));
    }
    const double late = p_.late_ms / 10.0, early = p_.early_ms / 10.0;
    // Two empty entries cost what a new length does.
    if (length_ >= 0 && (legato ? length_ - want <= late && want - length_ <= early + 0.2
                                : length_ <= want + late && length_ >= 0.75 * want))
      return length_;
    // Never later than the tolerance: empty entries can only delay.
    return int(std::clamp<long>(legato ? long(std::floor(want + late)) : std::lround(want), 0, kLongestNoteCs));
  }
  // Empty entries for a key-on early by ms: all of it when exact, else
  // only what passes the tolerance.
  int padsFor(double ms) const {
    const double pads = !p_.sparing ? std::round(ms) : ms > p_.early_ms ? std::ceil(ms - p_.early_ms) : 0;
    return int(std::clamp(pads, 0.0, double(kMostPads)));
  }

  // A rest first when the note lies further ahead than empty entries go.
  void writeNote(double now) {
    const Note& n = v_.notes[next_];
    at_ms_ = n.start_ms;
    const int block = blockOf(n);
    const int commands = int(block != block_);
    const double rest_ms = n.start_ms - p_.ahead_ms - commands * kPassMs - now - kWaitEndMs;
    const long rest = p_.sparing ? long(std::floor((rest_ms + p_.late_ms) / 10.0)) : std::lround(rest_ms / 10.0);
    if (rest >= 1) {
      const long cs = std::min<long>(rest, kLongestNoteCs);
      command(kCodeRest, int(cs), "r:" + std::to_string(cs));
      last_end_ms_ = now + cs * 10.0 + kWaitEndMs;  // finish() goes on from there
      return;
    }
    // Empty entries fill the time to the note, so it keys on at the next
    // pass after they run out; its length takes the channel to a little
    // before the next note when that follows at once, else to this one's end.
    const double key_on_guess = std::max(n.start_ms, now + kPassMs * (commands + 1));
    const bool legato = next_ + 1 < v_.notes.size() && v_.notes[next_ + 1].start_cs - n.end_cs <= p_.gap_cs;
    const double until = legato ? v_.notes[next_ + 1].start_ms - p_.ahead_ms -
                                      kPassMs * int(blockOf(v_.notes[next_ + 1]) != block)
                                : endOf(next_);
    const double want = (until - key_on_guess - kWaitEndMs) / 10.0;
    const int length = chooseLength(want, legato);
    const int passes = commands + int(length != length_);
    int16_t before = col_->empty() ? 0 : col_->back();
    if (length != length_) before = int16_t(length);
    if (block != block_) before = int16_t(block);
    // The note is held only with the entry before it below 250, and past the
    // channel's first two rows.
    const int rows = int(col_->size()) + 2 * passes;
    int pads = padsFor(n.start_ms - now - passes * kPassMs);
    if (pads == 0 && before >= 250) pads = 1;
    pads = std::max(pads, 2 - rows);
    if (length != length_) command(kCodeLength, length, "len " + std::to_string(length));
    if (block != block_) command(kCodeOctave, block, "block " + std::to_string(block));
    for (int k = 0; k < pads; ++k) put(0);
    if (pads > 0) word(pads == 1 ? "_" : "_*" + std::to_string(pads));
    put(codeOf(n));
    if (full_ms_ < 0 && col_->size() > rows_) full_ms_ = n.start_ms;
    word(compose::noteName(codeOf(n), block));
    length_ = length;
    block_ = block;
    last_end_ms_ = now + kPassMs * (passes + pads) + length * 10.0 + kWaitEndMs;
    ++next_;
    if (next_ == v_.notes.size()) tail(last_end_ms_);
  }

  // After the last note: to the song's end, then the end-of-song code (or,
  // on the other channels, a little past it). Written at once, so that no
  // channel runs out of entries and starts again by itself.
  void tail(double now) {
    tail_written_ = true;
    at_ms_ = end_ms_;
    const double until = end_ms_ + (ends_song_ ? 0.0 : kOverhangMs);
    for (long left = std::lround((until - now - kWaitEndMs) / 10.0); left > 0; left -= kLongestNoteCs) {
      const long cs = std::min<long>(left, kLongestNoteCs);
      command(kCodeRest, int(cs), "r:" + std::to_string(cs));
    }
    if (ends_song_) {
      put(kCodeEndOfSong);
      word("end");
    }
  }

  const SongVoice& v_;
  Placing p_;
  std::vector<int16_t>* col_ = nullptr;
  int channel_;
  bool ends_song_;
  double end_ms_;
  int connection_ = -1;
  bool started_ = false, tail_written_ = false;
  size_t next_ = 0;
  int length_ = -1;
  int block_ = kLoadBlock;
  double at_ms_ = 0, last_end_ms_ = 0;
  size_t rows_;          // the song's rows for its channels
  double full_ms_ = -1;  // the first note past them
  std::string text_;
  int words_ = 0;  // on the line being written
  double line_ms_ = 0;
};

}  // namespace

std::string keyName(int key) {
  static const char* const kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  return kNames[key % 12] + std::to_string(key / 12 - 1);
}

WrittenScore writeScore(const std::string& source_name, const std::vector<SongVoice>& voices, long long end_cs,
                        bool sparing) {
  std::vector<VoiceWriter> writers;
  writers.reserve(voices.size());
  for (size_t c = 0; c < voices.size(); ++c)
    writers.emplace_back(voices[c], int(c) + 1, double(end_cs) * 10.0, sparing ? kSparing : kExact,
                         size_t(kMaxNoteStreamEntries) / (voices.size() + 1));
  PlayerModel model(std::vector<std::vector<int16_t>>(voices.size()), std::vector<int16_t>(voices.size(), 1),
                    [&](int c, double now_ms, std::vector<int16_t>& column) {
                      return writers[size_t(c - 1)].refill(now_ms, column);
                    });
  model.run();
  std::vector<std::vector<int16_t>> columns = model.columns();
  WrittenScore out;
  for (size_t c = 0; c < voices.size(); ++c) {
    writers[c].finish(columns[c]);
    out.entries.push_back(columns[c].size());
    out.full_ms.push_back(writers[c].fullAt());
  }
  out.text = "# " + source_name + ", through vorsel-compose --from-midi: every entry placed for the player\n";
  out.text += "vorsel 1.11\nchannels " + std::to_string(voices.size()) + "\nexact\n";
  for (size_t c = 0; c < voices.size(); ++c)
    out.text += "instrument " + std::to_string(c + 1) + " " + voices[c].patch + "  # " + voices[c].comment + "\n";
  for (size_t c = 0; c < voices.size(); ++c) out.text += writers[c].text();
  return out;
}

}  // namespace vorsel::midi
