// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// Standard MIDI Files built byte by byte for the tests, and the notes a song
// keys on when the whole program plays it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "playback/note_table.h"
#include "test_support.h"
#include "tools/compose/compose.h"
#include "tools/midi/song_playback.h"

namespace vorsel::testing {

// The song's lengths are hundredths of a second: an imported note keys on
// within one of the file's time (in fact within a few milliseconds).
constexpr double kImportToleranceMs = 10.0;

// One track's bytes: each event after its delta time in ticks.
class SmfTrack {
 public:
  SmfTrack& on(uint32_t delta, int channel, int key, int velocity = 100) {
    return event(delta, {uint8_t(0x90 | (channel - 1)), uint8_t(key), uint8_t(velocity)});
  }
  SmfTrack& off(uint32_t delta, int channel, int key) {
    return event(delta, {uint8_t(0x80 | (channel - 1)), uint8_t(key), 64});
  }
  SmfTrack& program(uint32_t delta, int channel, int program) {
    return event(delta, {uint8_t(0xC0 | (channel - 1)), uint8_t(program)});
  }
  // Two data bytes under the running status.
  SmfTrack& data(uint32_t delta, int a, int b) { return event(delta, {uint8_t(a), uint8_t(b)}); }
  SmfTrack& tempo(uint32_t delta, uint32_t us_per_quarter) {
    return event(delta, {0xFF, 0x51, 3, uint8_t(us_per_quarter >> 16), uint8_t(us_per_quarter >> 8), uint8_t(us_per_quarter)});
  }
  SmfTrack& name(uint32_t delta, const std::string& text) {
    std::vector<uint8_t> e = {0xFF, 0x03, uint8_t(text.size())};
    e.insert(e.end(), text.begin(), text.end());
    return event(delta, e);
  }
  SmfTrack& end(uint32_t delta) { return event(delta, {0xFF, 0x2F, 0}); }
  SmfTrack& raw(std::initializer_list<uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes);
    return *this;
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  SmfTrack& event(uint32_t delta, const std::vector<uint8_t>& e) {
    uint8_t groups[4];
    int n = 0;
    do groups[n++] = uint8_t(delta & 0x7F), delta >>= 7;
    while (delta && n < 4);
    while (n-- > 0) bytes_.push_back(uint8_t(groups[n] | (n ? 0x80 : 0)));
    bytes_.insert(bytes_.end(), e.begin(), e.end());
    return *this;
  }
  std::vector<uint8_t> bytes_;
};

inline std::vector<uint8_t> smf(int format, uint16_t division, const std::vector<SmfTrack>& tracks) {
  std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, uint8_t(format), 0, uint8_t(tracks.size()),
                              uint8_t(division >> 8), uint8_t(division)};
  for (const SmfTrack& t : tracks) {
    const size_t n = t.bytes().size();
    out.insert(out.end(), {'M', 'T', 'r', 'k', uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
    out.insert(out.end(), t.bytes().begin(), t.bytes().end());
  }
  return out;
}

struct ExpectedNote {
  int key;    // MIDI key
  double ms;  // key-on time from the start of playback
};

struct PlayedKey {
  int channel, key;
  double ms;
};

inline std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// The key-ons the card received on FM channels 1-9, as MIDI keys, with
// their machine times in milliseconds.
inline std::vector<PlayedKey> keyOnsOf(const std::vector<CardEvent>& fm) {
  std::vector<PlayedKey> out;
  uint8_t low[9] = {};
  for (const CardEvent& e : fm) {
    if (e.reg >= 0xA0 && e.reg <= 0xA8) low[e.reg - 0xA0] = e.value;
    if (e.reg < 0xB0 || e.reg > 0xB8 || !(e.value & 0x20)) continue;
    const int fnum = (e.value & 3) << 8 | low[e.reg - 0xB0], block = (e.value >> 2) & 7;
    for (int i = 0; i < 12; ++i)
      if (NoteTable[i].fNumber == fnum) out.push_back({e.reg - 0xB0 + 1, 12 * (block + 1) + 1 + i, double(e.time_us) / 1000.0});
  }
  return out;
}

// The whole program plays the song once through; its key-ons by channel,
// times from the first pass of playback as the model of the player counts
// them (the first key-on gives the offset), up to the song's end.
inline std::map<int, std::vector<PlayedKey>> playSong(const std::vector<uint8_t>& image) {
  SongFile song;
  EXPECT_EQ(parseSongFile(image, song), 0);
  const midi::Played expected = midi::playOnce(song);
  TempDir dir;
  dir.write("SONG.VSL", image);
  ProgramRun run(expected.end_ms / 1000.0 + 1.0);
  run.options.command_tail = "SONG.VSL";
  EXPECT_EQ(run.go(), 0);
  std::vector<PlayedKey> all = keyOnsOf(run.recorder.fm());
  std::map<int, std::vector<PlayedKey>> out;
  if (all.empty() || expected.notes.empty()) return out;
  const double start = all.front().ms - expected.notes.front().on_ms;
  for (PlayedKey& k : all) {
    k.ms -= start;
    if (k.ms < expected.end_ms - 0.5) out[k.channel].push_back(k);
  }
  return out;
}

// Compiles the score and plays it; all its key-ons.
inline std::vector<PlayedKey> playScore(const std::string& score) {
  const compose::CompileResult r = compose::compileScore(score, "import.vsc");
  for (const auto& d : r.diagnostics) ADD_FAILURE() << d.text() << "\n" << score;
  if (!r.ok()) return {};
  std::vector<PlayedKey> out;
  for (const auto& [channel, keys] : playSong(buildSongFile(r.compiled->song))) out.insert(out.end(), keys.begin(), keys.end());
  return out;
}

// Every expected note keyed on at its key within tolerance, and no others;
// returns the largest difference.
inline double expectSameNotes(std::vector<PlayedKey> played, std::vector<ExpectedNote> expected, double tolerance_ms) {
  EXPECT_EQ(played.size(), expected.size()) << "key-ons on the chip";
  double worst = 0;
  for (const ExpectedNote& e : expected) {
    auto best = played.end();
    for (auto it = played.begin(); it != played.end(); ++it)
      if (it->key == e.key && (best == played.end() || std::abs(it->ms - e.ms) < std::abs(best->ms - e.ms))) best = it;
    if (best == played.end()) {
      ADD_FAILURE() << "key " << e.key << " at " << e.ms << " ms never keyed on";
      continue;
    }
    worst = std::max(worst, std::abs(best->ms - e.ms));
    EXPECT_NEAR(best->ms, e.ms, tolerance_ms) << "key " << e.key;
    played.erase(best);
  }
  for (const PlayedKey& p : played) ADD_FAILURE() << "key " << p.key << " at " << p.ms << " ms was not in the file";
  return worst;
}

}  // namespace vorsel::testing
