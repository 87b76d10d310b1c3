// SPDX-License-Identifier: LGPL-2.1-or-later
// Renders that end: --loops ends a run at the song's N-th restart, --fade
// fades the audio out before the end, --seconds stays the bound.
#include <gtest/gtest.h>

#include <sndfile.h>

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

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// The interleaved samples of one of our WAV files (44-byte header, then the
// data chunk).
std::vector<int16_t> readWavSamples(const std::filesystem::path& path) {
  const std::vector<uint8_t> bytes = readFile(path);
  std::vector<int16_t> samples;
  if (bytes.size() < AudioFile::kWavHeaderBytes) return samples;
  const size_t end = std::min<size_t>(bytes.size(), AudioFile::kWavHeaderBytes + le32(bytes, 40));
  for (size_t i = AudioFile::kWavHeaderBytes; i + 1 < end; i += 2)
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

// The loop a WAV's smpl chunk marks, as libsndfile reads it: its first frame
// and the frame after its last; none: {0, 0}.
std::pair<uint64_t, uint64_t> wavLoop(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  EXPECT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
  if (!file) return {0, 0};
  SF_INSTRUMENT instrument{};
  std::pair<uint64_t, uint64_t> loop{0, 0};
  if (sf_command(file, SFC_GET_INSTRUMENT, &instrument, sizeof instrument) == SF_TRUE && instrument.loop_count == 1 &&
      instrument.loops[0].mode == SF_LOOP_FORWARD)
    loop = {instrument.loops[0].start, instrument.loops[0].end};
  sf_close(file);
  return loop;
}

// The VGM header's loop: the offset of its first command and its samples.
std::pair<uint64_t, uint64_t> vgmLoop(const std::vector<uint8_t>& vgm) {
  const uint32_t offset = le32(vgm, 0x1C);
  return {offset == 0 ? 0 : offset + 0x1C, le32(vgm, 0x20)};
}

// The samples the waits of a VGM command stream add up to, from offset to
// its end command (the writer's commands only: 0x5A/0x5E, 0x61-0x63, 0x7n).
uint64_t vgmSamplesFrom(const std::vector<uint8_t>& vgm, size_t at) {
  uint64_t samples = 0;
  while (at < vgm.size() && vgm[at] != 0x66) {
    const uint8_t c = vgm[at];
    if (c == 0x5A || c == 0x5E) {
      at += 3;
    } else if (c == 0x61) {
      samples += uint64_t(vgm[at + 1] | vgm[at + 2] << 8), at += 3;
    } else if (c == 0x62 || c == 0x63) {
      samples += c == 0x62 ? 735 : 882, at += 1;
    } else if ((c & 0xF0) == 0x70) {
      samples += uint64_t(c & 0x0F) + 1, at += 1;
    } else {
      return ~uint64_t(0);
    }
  }
  return samples;
}

struct LoopRun {
  int loops = 2;
  double seconds = 30;
  double fade = 0;
  double start = 0;
};

// One run of the looping song with a WAV, a VGM and the stems; its restarts.
std::vector<uint64_t> runLoops(const LoopRun& r, bool vgm = true) {
  ProgramRun run(r.seconds);
  run.options.command_tail = "song.vsl";
  run.options.loops = r.loops;
  run.options.fade_seconds = r.fade;
  run.options.start_seconds = r.start;
  run.options.audio_path = "out.wav";
  run.options.stems_dir = "stems";
  if (vgm) run.options.vgm_path = "out.vgm";
  EXPECT_EQ(run.go(), 0);
  return restartWrites(run.recorder);
}

// Given a run that ends at the song's second restart, the WAV (and each
// stem) marks its last pass as the loop, the restart before to the end, and
// the VGM's loop is the same stretch; the samples are those of a run without
// the mark, and only the chunk is added.
TEST(ExportLoops, ARunEndedAtARestartMarksItsLastPassInTheWavTheStemsAndTheVgm) {
  TempDir dir;
  dir.write("SONG.VSL", loopingSong());
  const std::vector<uint64_t> restarts = runLoops({});
  ASSERT_EQ(restarts.size(), 2u);
  const uint64_t total = readWavSamples("out.wav").size() / 2;
  // The restarts are written just before the restart is told (its key-offs).
  const std::pair<uint64_t, uint64_t> loop = wavLoop("out.wav");
  EXPECT_NEAR(double(loop.first), double(frameAt(restarts[0])), 5);
  EXPECT_EQ(loop.second, total);
  EXPECT_EQ(wavLoop("stems/channel-01.wav"), loop);
  const std::vector<uint8_t> wav = readFile("out.wav");
  EXPECT_EQ(wav.size(), AudioFile::kWavHeaderBytes + 4 * total + 68);
  EXPECT_EQ(le32(wav, 4), wav.size() - 8);
  const std::vector<uint8_t> vgm = readFile("out.vgm");
  const auto [loop_at, loop_samples] = vgmLoop(vgm);
  EXPECT_EQ(loop_samples, loop.second - loop.first);
  EXPECT_EQ(vgmSamplesFrom(vgm, loop_at), loop_samples);
  EXPECT_EQ(le32(vgm, 0x18), total);

  // The same run bounded by --seconds at the same end: the same samples,
  // the same header but its RIFF size, and no loop.
  const std::vector<uint8_t> marked = wav;
  runLoops({0, std::ceil(double(total) * 1e6 / kSampleRateHz) / 1e6});
  const std::vector<uint8_t> plain = readFile("out.wav");
  ASSERT_EQ(plain.size() + 68, marked.size());
  EXPECT_TRUE(std::equal(plain.begin() + 8, plain.end(), marked.begin() + 8));
  EXPECT_EQ(wavLoop("out.wav"), std::make_pair(uint64_t(0), uint64_t(0)));
  EXPECT_EQ(vgmLoop(readFile("out.vgm")).first, 0u);
}

// The Vorbis comments of a FLAC file, read from its metadata blocks.
std::vector<std::string> flacComments(const std::vector<uint8_t>& flac) {
  std::vector<std::string> comments;
  if (flac.size() < 8 || std::string(flac.begin(), flac.begin() + 4) != "fLaC") return comments;
  for (size_t at = 4; at + 4 <= flac.size();) {
    const size_t length = size_t(flac[at + 1]) << 16 | size_t(flac[at + 2]) << 8 | flac[at + 3];
    if ((flac[at] & 0x7F) == 4) {
      size_t p = at + 4;
      p += 4 + le32(flac, p);
      const uint32_t count = le32(flac, p);
      p += 4;
      for (uint32_t i = 0; i < count && p + 4 <= at + 4 + length; ++i) {
        const uint32_t n = le32(flac, p);
        comments.emplace_back(flac.begin() + std::ptrdiff_t(p + 4), flac.begin() + std::ptrdiff_t(p + 4 + n));
        p += 4 + n;
      }
    }
    if (flac[at] & 0x80) break;
    at += 4 + length;
  }
  return comments;
}

std::vector<int16_t> decodedSamples(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  EXPECT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
  if (!file) return {};
  std::vector<int16_t> samples(size_t(info.frames) * size_t(info.channels));
  EXPECT_EQ(sf_readf_short(file, samples.data(), info.frames), info.frames);
  sf_close(file);
  return samples;
}

// Given the same run as FLAC, its comments carry the WAV's loop as
// LOOPSTART and LOOPLENGTH (frames), its title and software as before, and
// it decodes to the WAV's samples: only the comments are added.
TEST(ExportLoops, AFlacOfARunEndedAtARestartCarriesTheLoopInItsComments) {
  TempDir dir;
  dir.write("SONG.VSL", loopingSong());
  runLoops({2}, false);
  const std::vector<int16_t> wav = readWavSamples("out.wav");
  const auto [loop_start, loop_end] = wavLoop("out.wav");
  ASSERT_GT(loop_end, loop_start);
  ProgramRun run(30);
  run.options.command_tail = "song.vsl";
  run.options.loops = 2;
  run.options.audio_path = "out.flac";
  run.options.audio.format = AudioFormat::Flac;
  ASSERT_EQ(run.go(), 0);
  const std::vector<std::string> comments = flacComments(readFile("out.flac"));
  EXPECT_NE(std::find(comments.begin(), comments.end(), "title=SONG.VSL"), comments.end());
  EXPECT_NE(std::find(comments.begin(), comments.end(), "LOOPSTART=" + std::to_string(loop_start)), comments.end());
  EXPECT_NE(std::find(comments.begin(), comments.end(), "LOOPLENGTH=" + std::to_string(loop_end - loop_start)),
            comments.end());
  EXPECT_EQ(decodedSamples("out.flac"), wav);
  // One pass: no loop, no such comments.
  run.options.loops = 1;
  ASSERT_EQ(run.go(), 0);
  for (const std::string& c : flacComments(readFile("out.flac"))) EXPECT_EQ(c.find("LOOP"), std::string::npos) << c;
}

// The vendor string of a FLAC's comments: who encoded it.
std::string flacVendor(const std::vector<uint8_t>& flac) {
  for (size_t at = 4; at + 8 <= flac.size();) {
    const size_t length = size_t(flac[at + 1]) << 16 | size_t(flac[at + 2]) << 8 | flac[at + 3];
    if ((flac[at] & 0x7F) == 4) return std::string(flac.begin() + std::ptrdiff_t(at + 8),
                                                   flac.begin() + std::ptrdiff_t(at + 8 + le32(flac, at + 4)));
    if (flac[at] & 0x80) break;
    at += 4 + length;
  }
  return "";
}

// Up to the default quality a FLAC is the player's own encoder's, above it
// libFLAC's: at each, the WAV's samples, the title and the loop's comments.
TEST(ExportLoops, AFlacsQualityChoosesItsEncoderAndEachWritesTheSamplesAndTheLoop) {
  TempDir dir;
  dir.write("SONG.VSL", loopingSong());
  runLoops({2}, false);
  const std::vector<int16_t> wav = readWavSamples("out.wav");
  const auto [loop_start, loop_end] = wavLoop("out.wav");
  ASSERT_GT(loop_end, loop_start);
  const struct {
    double quality;
    const char* vendor;
  } cases[] = {{0, "vorsel " VORSEL_VERSION}, {0.5, "vorsel " VORSEL_VERSION}, {0.75, "reference libFLAC"},
               {1, "reference libFLAC"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.quality);
    ProgramRun run(30);
    run.options.command_tail = "song.vsl";
    run.options.loops = 2;
    run.options.audio_path = "out.flac";
    run.options.audio.format = AudioFormat::Flac;
    run.options.audio.quality = c.quality;
    ASSERT_EQ(run.go(), 0);
    const std::vector<uint8_t> flac = readFile("out.flac");
    EXPECT_EQ(flacVendor(flac).rfind(c.vendor, 0), 0u) << flacVendor(flac);
    const std::vector<std::string> comments = flacComments(flac);
    EXPECT_NE(std::find(comments.begin(), comments.end(), "title=SONG.VSL"), comments.end());
    EXPECT_NE(std::find(comments.begin(), comments.end(), "LOOPSTART=" + std::to_string(loop_start)), comments.end());
    EXPECT_EQ(decodedSamples("out.flac"), wav);
  }
}

// Given runs whose file holds no whole loop to repeat, nothing is marked.
TEST(ExportLoops, NoLoopIsMarkedWhereTheFileHoldsNone) {
  TempDir dir;
  dir.write("SONG.VSL", loopingSong());
  struct Case {
    const char* what;
    LoopRun run;
    bool vgm_loop;
  };
  const Case cases[] = {
      {"one pass: no restart before it", {1}, false},
      {"--seconds ends before the third restart", {3, 4.0}, false},
      {"a fade in the last pass", {2, 30, 0.5}, true},
      {"--start after the loop's start", {2, 30, 0, 2.5}, true},
  };
  for (const Case& c : cases) {
    runLoops(c.run, c.run.start == 0);
    EXPECT_EQ(wavLoop("out.wav"), std::make_pair(uint64_t(0), uint64_t(0))) << c.what;
    EXPECT_EQ(readFile("out.wav").size(), AudioFile::kWavHeaderBytes + 2 * readWavSamples("out.wav").size()) << c.what;
    if (c.run.start == 0) {
      EXPECT_EQ(vgmLoop(readFile("out.vgm")).first != 0, c.vgm_loop) << c.what;
    }
  }
}

// Given a WAV of two passes, its intro with the marked loop played twice
// (what a player does that repeats the loop) against a run of three passes:
// the same length to within a few milliseconds, and the same music, though
// not the same samples, since the chip's state carries over from one pass
// into the next. How close: printed.
TEST(ExportLoops, AnIntroAndItsLoopPlayedAgainSoundAsTheNextPass) {
  TempDir dir;
  dir.write("SONG.VSL", loopingSong());
  runLoops({2}, false);
  const std::vector<int16_t> two = readWavSamples("out.wav");
  const auto [loop_start, loop_end] = wavLoop("out.wav");
  ASSERT_GT(loop_end, loop_start);
  std::vector<int16_t> spliced = two;
  spliced.insert(spliced.end(), two.begin() + std::ptrdiff_t(2 * loop_start), two.begin() + std::ptrdiff_t(2 * loop_end));
  runLoops({3}, false);
  const std::vector<int16_t> three = readWavSamples("out.wav");
  EXPECT_LT(std::abs(double(three.size()) - double(spliced.size())) / 2, 0.010 * kSampleRateHz);
  EXPECT_TRUE(std::equal(two.begin(), two.end(), three.begin())) << "the first two passes are the same run";
  double signal = 0, difference = 0;
  size_t identical = 0;
  const size_t n = std::min(spliced.size(), three.size());
  for (size_t i = two.size(); i < n; ++i) {
    signal += double(three[i]) * three[i];
    difference += (double(three[i]) - spliced[i]) * (double(three[i]) - spliced[i]);
    identical += three[i] == spliced[i];
  }
  ASSERT_GT(signal, 0);
  const double below_db = difference == 0 ? 200 : 10 * std::log10(signal / difference);
  std::printf("the loop played again against the third pass: difference %.1f dB below the signal, %.1f%% of the samples identical\n",
              below_db, 100.0 * double(identical) / double(n - two.size()));
  // Two unrelated signals of one level differ by about -3 dB.
  EXPECT_GT(below_db, 10);
}

// Given --start S, the WAV and each stem are the straight render's from
// frame S on, bit for bit, and a loop they hold whole is marked from there.
TEST(ExportLoops, StartBeginsTheAudioAndTheStemsAtItsSecondOfTheStraightRender) {
  TempDir dir;
  dir.write("SONG.VSL", loopingSong());
  runLoops({2}, false);
  const std::vector<int16_t> whole = readWavSamples("out.wav"), stem = readWavSamples("stems/channel-02.wav");
  const auto loop = wavLoop("out.wav");
  for (double start : {0.25, 1.0}) {
    runLoops({2, 30, 0, start}, false);
    const auto first = std::ptrdiff_t(2 * frameAt(uint64_t(start * 1e6)));
    EXPECT_EQ(readWavSamples("out.wav"), std::vector<int16_t>(whole.begin() + first, whole.end())) << start;
    EXPECT_EQ(readWavSamples("stems/channel-02.wav"), std::vector<int16_t>(stem.begin() + first, stem.end())) << start;
    EXPECT_EQ(wavLoop("out.wav"), std::make_pair(loop.first - uint64_t(first / 2), loop.second - uint64_t(first / 2)))
        << start;
  }
}

TEST(ExportLoops, StartIsRefusedWhereItCannotCut) {
  struct Case {
    std::vector<std::string> args;
    const char* said;
  };
  const Case cases[] = {
      {{"--start", "1"}, "--start needs --headless"},
      {{"--headless", "--seconds", "9", "--start", "1"}, "--start needs --audio, --wav or --stems"},
      {{"--headless", "--seconds", "9", "--wav", "a.wav", "--start", "-1"}, "bad value '-1' for --start"},
      {{"--headless", "--seconds", "9", "--wav", "a.wav", "--start", "nan"}, "bad value 'nan' for --start"},
      {{"--headless", "--seconds", "9", "--wav", "a.wav", "--start", "9"}, "--start must be before the run's end"},
      {{"--headless", "--seconds", "9", "--wav", "a.wav", "--vgm", "a.vgm", "--start", "1"}, "give --vgm, --dro and --midi"},
      {{"--headless", "--seconds", "9", "--stems", "d", "--midi", "a.mid", "--start", "1"}, "give --vgm, --dro and --midi"},
  };
  for (const Case& c : cases) {
    Options o;
    std::string error;
    EXPECT_FALSE(parseCommandLine(c.args, o, error)) << c.said;
    EXPECT_NE(error.find(c.said), std::string::npos) << error;
  }
  Options o;
  std::string error;
  ASSERT_TRUE(parseCommandLine({"--headless", "--seconds", "9", "--stems", "d", "--start=0"}, o, error)) << error;
  ASSERT_TRUE(parseCommandLine({"--headless", "--seconds", "9", "--audio", "a.flac", "--start", "8.5"}, o, error)) << error;
  EXPECT_EQ(o.start_seconds, 8.5);
}

}  // namespace
}  // namespace vorsel::testing
