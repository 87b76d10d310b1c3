// SPDX-License-Identifier: LGPL-2.1-or-later
// The importer's model of the player against the whole program: a long,
// dense piece imported, compiled and played headless; every key-on the card
// receives is the model's, at the same microsecond, on every channel, and
// so within a few milliseconds of the file's time, minutes into the piece
// (past the points where the player's 32-bit clock loses precision).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "midi_fixture.h"
#include "test_support.h"
#include "tools/compose/compose.h"
#include "tools/midi/midi_import.h"
#include "tools/midi/song_playback.h"

namespace vorsel::testing {
namespace {

struct TimedNote {
  int key;
  double ms;  // in the file
};


// Nine parts for `seconds`, each in a rhythm of its own (quarters, eighths,
// triplets, dotted, at 97 a minute: few lengths a whole number of
// hundredths), a tempo change at bar 25; the notes as the file times them.
std::vector<uint8_t> longDensePiece(int seconds, const std::vector<int>& step_ticks,
                                    std::vector<std::vector<TimedNote>>& parts) {
  constexpr int kTpq = 480;
  constexpr long kChange = kTpq * 4 * 25;
  const double us[2] = {618557, 541237};  // 97, then about 111 a minute
  SmfTrack conductor;
  conductor.tempo(0, uint32_t(us[0])).tempo(uint32_t(kChange), uint32_t(us[1])).end(0);
  std::vector<SmfTrack> tracks = {conductor};
  auto ms = [&](long tick) {
    return (double(std::min(tick, kChange)) * us[0] + double(std::max(0L, tick - kChange)) * us[1]) / kTpq / 1000.0;
  };
  parts.assign(step_ticks.size(), {});
  for (int part = 0; part < int(step_ticks.size()); ++part) {
    SmfTrack t;
    const int step = step_ticks[size_t(part)];
    for (long n = 0, tick = 0; ms(tick + step) < seconds * 1000.0; ++n, tick += step) {
      const int key = 36 + part * 6 + int(n * 5 % 11);
      // A little short of the next note: each rest is a few milliseconds.
      t.on(n == 0 ? 0 : 12, part + 1, key).off(uint32_t(step - 12), part + 1, key);
      parts[size_t(part)].push_back({key, ms(tick)});
    }
    tracks.push_back(t.end(0));
  }
  return smf(1, kTpq, tracks);
}

// The key-ons of FM channels 1-9: key and machine time in microseconds.
std::map<int, std::vector<std::pair<int, double>>> keyOnsByChannel(const std::vector<CardEvent>& fm) {
  std::map<int, std::vector<std::pair<int, double>>> out;
  for (const PlayedKey& k : keyOnsOf(fm)) out[k.channel].push_back({k.key, k.ms * 1000.0});
  return out;
}

struct TimingCase {
  const char* name;
  int seconds;
  std::vector<int> step_ticks;  // each part's rhythm
  bool thinned;                 // too dense for one song: written sparingly and thinned
};

// The piece imported and played by the whole program: each channel's
// key-ons are the model's to the microsecond, and each is a note of the
// file at its key within 5 ms of its time, after the player's constant
// start-up (and every note of the file when nothing was thinned).
TEST(MidiTiming, EveryKeyOnOfALongDensePieceIsTheModelsToTheMicrosecondAndWithinFiveMillisecondsOfTheFile) {
  const TimingCase cases[] = {
      {"nine parts, exact", 150, {480, 240, 320, 360, 480, 720, 960, 640, 400}, false},
      {"nine parts, thinned", 200, {480, 240, 160, 360, 120, 320, 480, 240, 720}, true},
  };
  for (const TimingCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<TimedNote>> parts;
    const std::vector<uint8_t> file = longDensePiece(c.seconds, c.step_ticks, parts);
    const midi::ImportResult imported = midi::importMidi(*midi::readFile(file).file, {});
    ASSERT_TRUE(imported.score) << imported.error;
    EXPECT_EQ(imported.report.empty(), !c.thinned) << joined(imported.report);
    const compose::CompileResult compiled = compose::compileScore(*imported.score, "timing.vsc");
    ASSERT_TRUE(compiled.ok());
    const std::vector<uint8_t> image = buildSongFile(compiled.compiled->song);
    SongFile song;
    ASSERT_EQ(parseSongFile(image, song), 0);
    const midi::Played model = midi::playOnce(song);

    TempDir dir;
    dir.write("SONG.VSL", image);
    ProgramRun run(model.end_ms / 1000.0 + 1.0);
    run.options.command_tail = "SONG.VSL";
    ASSERT_EQ(run.go(), 0);
    // Up to the song's end: then it starts again.
    const double start_us = midi::startUpUs(song.channelCount);
    auto real = keyOnsByChannel(run.recorder.fm());
    for (auto& [channel, keys] : real)
      keys.erase(std::remove_if(keys.begin(), keys.end(),
                                [&](const auto& k) { return k.second > start_us + model.end_ms * 1000.0; }),
                 keys.end());

    // The card logs the key-on at the data byte of its second write: 42 us
    // for the frequency's low byte, 8 into the key-on's own write.
    std::map<int, size_t> next;
    double worst_model_us = 0, worst_file_ms = 0;
    for (const midi::PlayedNote& n : model.notes) {
      const auto& keys = real[n.channel];
      size_t& k = next[n.channel];
      ASSERT_LT(k, keys.size()) << "channel " << n.channel << " keyed on fewer notes than the model";
      EXPECT_EQ(keys[k].first, n.key) << "channel " << n.channel << " at " << n.on_ms << " ms";
      worst_model_us = std::max(worst_model_us, std::abs(keys[k].second - start_us - 50.0 - n.on_ms * 1000.0));
      ++k;
    }
    EXPECT_LT(worst_model_us, 0.5) << "the model parts from the player";

    for (size_t p = 0; p < parts.size(); ++p) {
      const auto& keys = real[int(p) + 1];
      if (!c.thinned) {
        EXPECT_EQ(keys.size(), parts[p].size()) << "channel " << p + 1;
      }
      size_t from = 0;
      for (const auto& [key, us] : keys) {
        const double ms = (us - start_us) / 1000.0;
        while (from < parts[p].size() && parts[p][from].ms < ms - 5.0) ++from;
        ASSERT_LT(from, parts[p].size()) << "channel " << p + 1 << ": a key-on at " << ms << " ms past the file's notes";
        const double error = ms - parts[p][from].ms;
        worst_file_ms = std::max(worst_file_ms, std::abs(error));
        EXPECT_LT(std::abs(error), 5.0) << "channel " << p + 1 << " at " << parts[p][from].ms << " ms";
        EXPECT_EQ(key, parts[p][from].key) << "channel " << p + 1 << " at " << parts[p][from].ms << " ms";
        ++from;
      }
    }
    std::printf("%s: largest key-on difference %.3f us from the model, %.2f ms from the file\n", c.name,
                worst_model_us, worst_file_ms);
  }
}

}  // namespace
}  // namespace vorsel::testing
