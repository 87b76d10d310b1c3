// SPDX-License-Identifier: LGPL-2.1-or-later
// Renders that end: --loops ends a run at the song's N-th restart, --fade
// fades the audio out before the end, --seconds stays the bound.
#include <gtest/gtest.h>

#include <cmath>

#include "captures/audio_file.h"
#include "machine/synth.h"
#include "test_support.h"
#include "song/song_file.h"

namespace vorsel::testing {
namespace {

std::vector<uint8_t> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The interleaved samples of one of our WAV files (44-byte header).
std::vector<int16_t> readWavSamples(const std::filesystem::path& path) {
  const std::vector<uint8_t> bytes = readFile(path);
  std::vector<int16_t> samples;
  if (bytes.size() < AudioFile::kWavHeaderBytes) return samples;
  for (size_t i = AudioFile::kWavHeaderBytes; i + 1 < bytes.size(); i += 2)
    samples.push_back(int16_t(bytes[i] | bytes[i + 1] << 8));
  return samples;
}

uint64_t frameAt(uint64_t time_us) { return time_us * kSampleRateHz / 1000000; }

// Two channels of held half-second notes, then the end-of-song code: one
// loop lasts about 1.5 s.
std::vector<uint8_t> loopingSong() {
  return buildSongFile(
      makeSong({{253, 253}, {50, 50}, {254, 254}, {4, 5}, {65, 67}, {69, 71}, {67, 65}, {251, 0}}, 2));
}

// The times of the writes to register B9 after the last chip reset (which
// ends at register F5): in a song of fewer than ten channels only
// silenceAllChannels writes it then, and a song played from the command line
// is never rewound, so these are the restarts.
std::vector<uint64_t> restartWrites(const EventRecorder& recorder) {
  std::vector<uint64_t> times;
  for (const CardEvent& e : recorder.fm()) {
    if (e.reg == 0xF5) times.clear();
    if (e.reg == 0xB9) times.push_back(e.time_us);
  }
  return times;
}

TEST(CommandLine, LoopsAndFadeValuesAreCheckedAndTheMessageNamesTheOption) {
  struct Case {
    std::vector<std::string> args;
    const char* named;
  };
  const std::vector<Case> cases = {
      {{"--headless", "--seconds", "9", "--loops", "0"}, "--loops"},
      {{"--headless", "--seconds", "9", "--loops", "-2"}, "--loops"},
      {{"--headless", "--seconds", "9", "--loops", "1.5"}, "--loops"},
      {{"--headless", "--seconds", "9", "--loops", "1000001"}, "--loops"},
      {{"--headless", "--seconds", "9", "--loops"}, "--loops"},
      {{"--headless", "--seconds", "9", "--wav", "a.wav", "--fade", "0"}, "--fade"},
      {{"--headless", "--seconds", "9", "--wav", "a.wav", "--fade", "-1"}, "--fade"},
      {{"--headless", "--seconds", "9", "--wav", "a.wav", "--fade", "inf"}, "--fade"},
      {{"--headless", "--seconds", "9", "--fade", "2"}, "--fade"},  // nothing to fade
      {{"--loops", "2"}, "--loops"},
      {{"--headless", "--loops", "2"}, "--seconds"},  // --seconds stays the bound
  };
  for (const Case& c : cases) {
    Options o;
    std::string error;
    EXPECT_FALSE(parseCommandLine(c.args, o, error)) << c.named;
    EXPECT_NE(error.find(c.named), std::string::npos) << error;
  }
  Options o;
  std::string error;
  ASSERT_TRUE(parseCommandLine({"--headless", "--seconds", "60", "--loops=3", "--fade", "2.5", "--wav", "a.wav"}, o,
                               error))
      << error;
  EXPECT_EQ(o.loops, 3);
  EXPECT_EQ(o.fade_seconds, 2.5);
}

TEST(FadeOut, TheGainFallsLinearlyToSilenceAtTheLastFrame) {
  struct Case {
    int16_t sample;
    uint64_t before_end, fade;
    int16_t expected;
  };
  const Case cases[] = {
      {1000, 101, 100, 1000},  // before the fade
      {1000, 100, 100, 990},   // its first frame
      {1000, 51, 100, 500},    {-1000, 51, 100, -500}, {1000, 1, 100, 0},  // the last frame
      {32767, 2, 2, 16384},    {-32768, 2, 2, -16384},                     // halves away from zero
      {1234, 5, 0, 1234},                                                  // no fade
  };
  for (const Case& c : cases)
    EXPECT_EQ(fadedSample(c.sample, c.before_end, c.fade), c.expected)
        << c.sample << " " << c.before_end << " " << c.fade;
}

TEST(Loops, TheRunEndsAtTheSongsNthRestartAndTheAudioThere) {
  TempDir dir;
  dir.write("SONG.VSL", loopingSong());
  for (int loops : {1, 3}) {
    ProgramRun run(30);
    run.options.command_tail = "song.vsl";
    run.options.loops = loops;
    run.options.audio_path = "out.wav";
    ASSERT_EQ(run.go(), 0);
    EXPECT_EQ(run.session->songRestarts(), loops);
    const std::vector<uint64_t> restarts = restartWrites(run.recorder);
    ASSERT_EQ(restarts.size(), size_t(loops));
    // The end is the restart's own time: after its last key-off, before the
    // next write's settling reads are over.
    const uint64_t end = run.session->endTimeUs();
    EXPECT_GE(end, restarts.back());
    EXPECT_LE(end, restarts.back() + 100);
    EXPECT_GT(end, 1000000u * uint64_t(loops));  // each loop takes its 1.5 s
    EXPECT_EQ(readWavSamples("out.wav").size(), 2 * frameAt(end));
  }
}

TEST(Loops, ASongThatNeverEndsIsBoundBySecondsAndTheMessageSaysSo) {
  TempDir dir;
  struct Case {
    std::vector<std::vector<int16_t>> rows;
    const char* said;
  };
  const Case cases[] = {
      {{{253}, {50}, {65}, {67}}, "never reached its end-of-song code"},
      {{{253}, {100}, {65}, {251}}, "came to its end 1 time;"},
  };
  for (const Case& c : cases) {
    dir.write("SONG.VSL", buildSongFile(makeSong(c.rows, 1)));
    ProgramRun run(1.25);
    run.options.command_tail = "song.vsl";
    run.options.loops = 5;
    run.options.audio_path = "out.wav";
    ::testing::internal::CaptureStderr();
    const int status = run.go();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 0);
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    EXPECT_NE(said.find("--seconds 1.25"), std::string::npos) << said;
    EXPECT_EQ(run.session->endTimeUs(), 1250000u);
    EXPECT_EQ(readWavSamples("out.wav").size(), 2 * frameAt(1250000));
  }
}

// Each end of a run, with a fade and without: the same samples up to the
// fade, and then each faded by its distance to the end.
TEST(Fade, TheLastSecondsFadeToSilenceAtTheEndOfTheRun) {
  TempDir dir;
  dir.write("SONG.VSL", loopingSong());
  struct Case {
    const char* what;
    double seconds;
    int loops;
    double fade_seconds;
  };
  const Case cases[] = {
      {"3 loops, 2 s fade", 30, 3, 2.0},
      {"--seconds, 0.5 s fade", 2.0, 0, 0.5},
      {"a fade longer than the run", 0.5, 0, 2.0},
  };
  for (const Case& c : cases) {
    std::vector<int16_t> plain, faded;
    uint64_t end_us = 0;
    for (bool fade : {false, true}) {
      ProgramRun run(c.seconds);
      run.options.command_tail = "song.vsl";
      run.options.loops = c.loops;
      run.options.audio_path = "out.wav";
      if (fade) run.options.fade_seconds = c.fade_seconds;
      ASSERT_EQ(run.go(), 0) << c.what;
      (fade ? faded : plain) = readWavSamples("out.wav");
      end_us = run.session->endTimeUs();
    }
    const uint64_t frames = frameAt(end_us);
    ASSERT_EQ(plain.size(), 2 * frames) << c.what;
    ASSERT_EQ(faded.size(), plain.size()) << c.what;
    const auto fade_frames = uint64_t(std::llround(c.fade_seconds * kSampleRateHz));
    uint64_t mismatches = 0;
    double sound_in_fade = 0;
    for (uint64_t i = 0; i < 2 * frames; ++i) {
      const uint64_t before_end = frames - i / 2;
      if (faded[i] != fadedSample(plain[i], before_end, fade_frames)) ++mismatches;
      if (before_end <= fade_frames) sound_in_fade += std::abs(plain[i]);
    }
    EXPECT_EQ(mismatches, 0u) << c.what;
    EXPECT_GT(sound_in_fade, 0) << c.what << ": the fade must have something to fade";
    EXPECT_EQ(faded[2 * frames - 2], 0) << c.what;
    EXPECT_EQ(faded[2 * frames - 1], 0) << c.what;
  }
}

// Every export of a run that ends by --loops, twice: the same bytes.
TEST(Exports, TwoRunsWithTheSameInputsWriteTheSameBytes) {
  TempDir dir;
  dir.write("SONG.VSL", loopingSong());
  dir.writeText("s.txt", "0.7 opl dosbox\n");
  const char* files[] = {"out.wav", "out.vgm", "out.dro", "stems/channel-01.wav", "stems/channel-02.wav"};
  std::vector<std::vector<uint8_t>> first;
  for (int run_number = 0; run_number < 2; ++run_number) {
    Options o;
    o.headless = true;
    o.seconds = 30;
    o.command_tail = "song.vsl";
    o.loops = 2;
    o.fade_seconds = 0.5;
    o.script_path = "s.txt";
    o.audio_path = "out.wav";
    o.vgm_path = "out.vgm";
    o.dro_path = "out.dro";
    o.stems_dir = "stems";
    ASSERT_EQ(runHeadless(o), 0);
    std::vector<std::vector<uint8_t>> bytes;
    for (const char* f : files) {
      bytes.push_back(readFile(f));
      EXPECT_GT(bytes.back().size(), 100u) << f;
    }
    if (run_number == 0)
      first = bytes;
    else
      EXPECT_EQ(bytes, first);
  }
}

}  // namespace
}  // namespace vorsel::testing
