// SPDX-License-Identifier: LGPL-2.1-or-later
// The bundled songs: every score compiles to the committed song, every song
// decompiles to a score that compiles back, together they cover the format,
// the built-in patches sound as named, and each song plays on the card as
// its score says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include "compose_fixture.h"
#include "playback/note_table.h"
#include "test_support.h"
#include "tools/compose/compose.h"
#include "midi_fixture.h"
#include "tools/midi/song_playback.h"
#include "tests/demo_song.h"
#include "song/song_file.h"

namespace vorsel::testing {
namespace {

namespace fs = std::filesystem;
using compose::compileScore;
using compose::decompileSong;

std::vector<uint8_t> readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string readText(const fs::path& path) {
  std::vector<uint8_t> bytes = readBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// Every bundled score, by name without extension.
std::vector<std::string> bundledSongs() {
  std::vector<std::string> names;
  for (const fs::path& score : bundledFiles(".vsc")) names.push_back(score.stem().string());
  return names;
}

fs::path songPath(const std::string& name, const char* extension) {
  return fs::path(VORSEL_SOURCE_DIR) / "songs" / (name + extension);
}

compose::Compiled compileBundled(const std::string& name) {
  compose::CompileResult r = compileScore(readText(songPath(name, ".vsc")), name + ".vsc");
  for (const auto& d : r.diagnostics) ADD_FAILURE() << d.text();
  EXPECT_TRUE(r.ok());
  return r.ok() ? *r.compiled : compose::Compiled{};
}

TEST(BundledSongs, EveryScoreCompilesToItsCommittedSongByteForByte) {
  ASSERT_GE(bundledSongs().size(), 4u);
  for (const std::string& name : bundledSongs()) {
    ASSERT_TRUE(fs::exists(songPath(name, ".VSL"))) << name;
    EXPECT_EQ(buildSongFile(compileBundled(name).song), readBytes(songPath(name, ".VSL")))
        << name << ".VSL differs from its score: rebuild with `cmake --build BUILD --target songs`";
  }
}

TEST(BundledSongs, EverySongDecompilesToAScoreThatCompilesToTheSameBytes) {
  for (const std::string& name : bundledSongs()) {
    const std::vector<uint8_t> image = readBytes(songPath(name, ".VSL"));
    compose::DecompileResult d = decompileSong(image, name + ".VSL");
    ASSERT_TRUE(d.score) << d.error;
    compose::CompileResult again = compileScore(*d.score, name + ".decompiled");
    ASSERT_TRUE(again.ok()) << errorsOf(again);
    EXPECT_EQ(buildSongFile(again.compiled->song), image) << name;
    // Nothing to note about a file the compiler wrote.
    EXPECT_EQ(d.score->find("# The file"), std::string::npos) << name;
  }
}

TEST(BundledSongs, TheDemoImageIsTheCommittedDemoSong) {
  EXPECT_EQ(demoSongImage(), readBytes(songPath("DEMO", ".VSL")));
}

// Together the songs use every note, the blocks of real music, all the
// commands, nine FM channels and a tenth, and each lasts a minute or more.
TEST(BundledSongs, TogetherTheyCoverTheFormat) {
  std::set<int16_t> codes, blocks, commands;
  int most_channels = 0;
  for (const std::string& name : bundledSongs()) {
    compose::Compiled c = compileBundled(name);
    EXPECT_GE(c.end_ms, 60000) << name << " is shorter than a minute";
    EXPECT_EQ(c.song.enabled[0], 1) << name;
    most_channels = std::max<int>(most_channels, c.song.channelCount);
    std::set<int16_t> lengths;
    for (const auto& n : c.notes) codes.insert(n.code), blocks.insert(n.block);
    const int C = c.song.channelCount;
    for (int q = 0; q < C; ++q) {
      std::vector<int16_t> column;
      for (size_t i = size_t(q); 2 * i + 1 < c.song.noteBytes.size(); i += size_t(C))
        column.push_back(int16_t(c.song.noteBytes[2 * i] | c.song.noteBytes[2 * i + 1] << 8));
      for (size_t k = 0; k < column.size(); ++k) {
        if (column[k] < 250) continue;
        commands.insert(column[k]);
        if (column[k] == kCodeLength) lengths.insert(column[k + 1]);
        if (column[k] != kCodeEndOfSong) ++k;
      }
    }
    EXPECT_GE(lengths.size(), 2u) << name << " never changes its note length";
  }
  EXPECT_EQ(codes.size(), 12u);
  EXPECT_EQ(blocks, (std::set<int16_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(commands, (std::set<int16_t>{250, 251, 252, 253, 254, 255}));
  EXPECT_EQ(most_channels, kMaxSongChannels);
  bool nine = false;
  for (const std::string& name : bundledSongs()) nine = nine || compileBundled(name).song.channelCount >= 9;
  EXPECT_TRUE(nine);
}

// ---- the built-in patches on the chip ----

struct Wav {
  std::vector<int16_t> left;  // 44100 Hz
  static constexpr double kRate = 44100;
};

Wav readWav(const fs::path& path) {
  std::vector<uint8_t> bytes = readBytes(path);
  Wav w;
  for (size_t i = 44; i + 3 < bytes.size(); i += 4) w.left.push_back(int16_t(bytes[i] | bytes[i + 1] << 8));
  return w;
}

double rms(const Wav& w, double from_s, double to_s) {
  const size_t a = std::min(w.left.size(), size_t(from_s * Wav::kRate)), b = std::min(w.left.size(), size_t(to_s * Wav::kRate));
  double sum = 0;
  for (size_t i = a; i < b; ++i) sum += double(w.left[i]) * w.left[i];
  return b > a ? std::sqrt(sum / double(b - a)) : 0;
}

TEST(Patches, StruckPatchesDieAwayAndSustainedOnesHold) {
  const std::set<std::string> struck = {"piano", "harpsichord", "guitar", "bell", "marimba", "tom", "snare", "hihat"};
  for (const compose::Patch& p : compose::patchLibrary()) {
    TempDir dir;
    compose::CompileResult r = compileScore(
        "vorsel 1.11\nchannels 1\ntempo 60\ninstrument 1 " + std::string(p.name) + "\n1: A4/1 end\n", "p.vsc");
    ASSERT_TRUE(r.ok()) << errorsOf(r);
    dir.write("P.VSL", buildSongFile(r.compiled->song));
    ProgramRun run(3.2);
    run.options.command_tail = "P.VSL";
    run.options.audio_path = "p.wav";
    run.go();
    uint64_t key_on_us = 0;
    for (const CardEvent& e : run.recorder.fm())
      if (e.reg == 0xB0 && (e.value & 0x20)) key_on_us = e.time_us;
    ASSERT_GT(key_on_us, 0u) << p.name;
    Wav w = readWav("p.wav");
    const double t = double(key_on_us) / 1e6;
    double early = 0;
    for (double at = 0; at < 0.5; at += 0.01) early = std::max(early, rms(w, t + at, t + at + 0.02));
    const double late = rms(w, t + 2.7, t + 2.9);
    EXPECT_GT(early, 50) << p.name << " is nearly silent";
    const double drop_db = 20 * std::log10(early / std::max(late, 1.0));
    if (struck.count(p.name))
      EXPECT_GT(drop_db, 14) << p.name << " should die away while held";
    else
      EXPECT_LT(drop_db, 9) << p.name << " should hold while held";
  }
}

// ---- each song on the card ----

double tableHz(int16_t code, int16_t block) {
  return findNote(code)->fNumber * 49716.0 / double(1 << (20 - block));
}

struct KeyOn {
  int channel;
  uint8_t a0, b0;
  double ms;
};

std::map<int, std::vector<KeyOn>> keyOns(const std::vector<CardEvent>& fm) {
  std::map<int, std::vector<KeyOn>> out;
  uint8_t low[16] = {};
  for (const CardEvent& e : fm) {
    if (e.reg >= 0xA0 && e.reg <= 0xA9) low[e.reg - 0xA0] = e.value;
    if (e.reg >= 0xB0 && e.reg <= 0xB9 && (e.value & 0x20))
      out[e.reg - 0xB0 + 1].push_back({e.reg - 0xB0 + 1, low[e.reg - 0xB0], e.value, double(e.time_us) / 1000.0});
  }
  return out;
}

// An exact score (the songs that came through MIDI) places its entries
// itself: the times to expect are those of the importer's model of the
// player. Its clock starts at 0, the program's some milliseconds into the
// run, and the 32-bit clock rounds differently at the two: now and then a
// wait ends a pass earlier or later than the model says, and the channel
// keeps the difference. True when the song is one of these.
bool retimeExact(const std::string& name, compose::Compiled& c) {
  if (readText(songPath(name, ".vsc")).find("\nexact\n") == std::string::npos) return false;
  const midi::Played played = midi::playOnce(c.song);
  std::map<int, size_t> next;
  for (compose::PlacedNote& n : c.notes) {
    size_t& k = next[n.channel];
    while (k < played.notes.size() && played.notes[k].channel != n.channel) ++k;
    if (k < played.notes.size()) n.model_ms = n.score_ms = played.notes[k++].on_ms;
  }
  c.end_ms = played.end_ms;
  return true;
}

TEST(BundledSongs, EachPlaysItsScoreOnTheCardInTimeAndStartsAgainAtItsEnd) {
  for (const std::string& name : bundledSongs()) {
    SCOPED_TRACE(name);
    compose::Compiled c = compileBundled(name);
    const double tolerance_ms = retimeExact(name, c) ? kImportToleranceMs / 2 : 1.0;
    TempDir dir;
    ProgramRun run(c.end_ms / 1000.0 + 3.0);
    run.options.command_tail = songPath(name, ".VSL").string();
    run.options.audio_path = "song.wav";
    ASSERT_EQ(run.go(), 0);
    EXPECT_GT(rms(readWav("song.wav"), 1, c.end_ms / 1000.0), 100) << "the song is silent";

    std::map<int, std::vector<KeyOn>> played = keyOns(run.recorder.fm());
    std::map<int, std::vector<compose::PlacedNote>> score;
    for (const auto& n : c.notes) score[n.channel].push_back(n);
    // Playback starts a little after the program does.
    const double start = played[1].front().ms - score[1].front().model_ms;
    std::map<long, std::vector<double>> together;
    bool restarted = false;
    for (auto& [channel, notes] : score) {
      const std::vector<KeyOn>& on = played[channel];
      ASSERT_GE(on.size(), notes.size()) << "channel " << channel;
      for (size_t k = 0; k < notes.size(); ++k) {
        const NoteInfo* info = findNote(notes[k].code);
        EXPECT_EQ(on[k].a0, info->fNumber & 0xFF) << "channel " << channel << " note " << k;
        EXPECT_EQ(on[k].b0, 0x20 | notes[k].block << 2 | info->fNumber >> 8) << "channel " << channel << " note " << k;
        EXPECT_NEAR(on[k].ms - start, notes[k].model_ms, tolerance_ms) << "channel " << channel << " note " << k;
        together[std::lround(notes[k].score_ms)].push_back(on[k].ms);
      }
      // After the end, the channel's first note again.
      if (notes.front().model_ms < 2500) {
        ASSERT_GT(on.size(), notes.size()) << "channel " << channel << " did not start again";
        EXPECT_EQ(on[notes.size()].b0, on[0].b0);
        EXPECT_GT(on[notes.size()].ms - start, c.end_ms);
        restarted = true;
      }
    }
    EXPECT_TRUE(restarted);
    for (const auto& [score_ms, times] : together)
      EXPECT_LT(*std::max_element(times.begin(), times.end()) - *std::min_element(times.begin(), times.end()), 15.0)
          << "notes at " << score_ms << " ms of the score are not keyed on together";
  }
}

// The demo opens with the flute alone: each of its notes sounds at the pitch
// of the note table (by zero crossings, the flute being nearly a sine).
TEST(BundledSongs, TheDemoSoundsAtThePitchesOfTheNoteTable) {
  compose::Compiled c = compileBundled("DEMO");
  TempDir dir;
  dir.write("DEMO.VSL", demoSongImage());
  ProgramRun run(9.0);
  run.options.command_tail = "DEMO.VSL";
  run.options.audio_path = "demo.wav";
  ASSERT_EQ(run.go(), 0);
  Wav w = readWav("demo.wav");
  std::vector<KeyOn> flute = keyOns(run.recorder.fm())[1];
  int measured = 0;
  for (size_t k = 0; k + 1 < flute.size() && flute[k + 1].ms < 8000; ++k) {
    if (flute[k + 1].ms - flute[k].ms < 400) continue;
    const size_t a = size_t((flute[k].ms + 120) / 1000 * Wav::kRate), b = size_t((flute[k + 1].ms - 60) / 1000 * Wav::kRate);
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = a; i + 1 < b; ++i)
      if (w.left[i] < 0 && w.left[i + 1] >= 0) {
        const double at = double(i) + double(-w.left[i]) / double(w.left[i + 1] - w.left[i]);
        if (first < 0) first = at;
        last = at;
        ++crossings;
      }
    ASSERT_GT(crossings, 10);
    const double hz = (crossings - 1) / ((last - first) / Wav::kRate);
    const double expected = tableHz(c.notes[k].code, c.notes[k].block);
    EXPECT_NEAR(hz / expected, 1.0, 0.01) << compose::noteName(c.notes[k].code, c.notes[k].block) << ": " << hz
                                          << " Hz, the table gives " << expected;
    ++measured;
  }
  EXPECT_GE(measured, 8);
}

}  // namespace
}  // namespace vorsel::testing
