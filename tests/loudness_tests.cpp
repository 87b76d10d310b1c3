// SPDX-License-Identifier: LGPL-2.1-or-later
// The output stage: how loud the bundled songs play at the power-on FM
// volume, on every core (EBU R128 integrated loudness, tests/loudness.h),
// that the loudest the chip can sound fits the output at FM volume 15, that
// the beep stays below the songs' peaks, and the exports' --gain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "captures/audio_file.h"
#include "frontends/command_line.h"
#include "loudness.h"
#include "machine/synth.h"
#include "machine/time_base.h"
#include "test_support.h"

namespace vorsel::testing {
namespace {

namespace fs = std::filesystem;

std::vector<int16_t> readWavSamples(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  std::vector<int16_t> samples;
  for (size_t i = AudioFile::kWavHeaderBytes; i + 1 < bytes.size(); i += 2)
    samples.push_back(int16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8));
  return samples;
}

double peakDbfs(const std::vector<int16_t>& samples) {
  int peak = 0;
  for (int16_t s : samples) peak = std::max(peak, std::abs(int(s)));
  return 20.0 * std::log10(peak / 32768.0);
}

// One loop of a bundled song as the program plays it from the command line.
std::vector<int16_t> renderSong(const std::string& song, OplCore core) {
  ProgramRun run(900);
  run.options.loops = 1;
  run.options.opl_core = core;
  run.options.audio_path = "out.wav";
  run.options.command_tail = song;
  EXPECT_EQ(run.go(), 0);
  return readWavSamples("out.wav");
}

constexpr double kGoalLufs = -18.0;

// Every song the program ships, by name.
std::vector<std::string> bundledSongs() {
  std::vector<std::string> songs;
  for (const fs::path& song : bundledFiles(".VSL")) songs.push_back(song.filename().string());
  return songs;
}

class OutputStage : public ::testing::TestWithParam<OplCore> {};

// The songs one after another (as an album is measured) within 1 LU of the
// goal; each one unclipped; the beep's peak below each one's. A song added
// that moves the whole out of the 1 LU asks for the mixer's curve to be set
// again (Synth::fmVolumeGain).
TEST_P(OutputStage, TheBundledSongsPlayAtAbout18LufsAndTheBeepBelowTheirPeaks) {
  TempDir dir;
  const std::vector<std::string> songs = bundledSongs();
  ASSERT_GE(songs.size(), 4u);
  for (const std::string& song : songs) fs::copy_file(fs::path(VORSEL_SOURCE_DIR) / "songs" / song, song);
  Synth beeper(GetParam());
  beeper.beep(0);
  beeper.renderUntil(300'000);
  const double beep_peak = peakDbfs(beeper.takeSamples());

  std::vector<int16_t> album;
  std::printf("%-14s %-8s %10s %10s\n", "song", "core", "LUFS", "peak dBFS");
  for (const std::string& song : songs) {
    const std::vector<int16_t> samples = renderSong(song, GetParam());
    ASSERT_GT(samples.size(), 2u * 44100 * 30) << song;
    const double peak = peakDbfs(samples);
    std::printf("%-14s %-8s %10.2f %10.2f\n", song.c_str(), oplCoreName(GetParam()),
                integratedLoudness(samples, kSampleRateHz), peak);
    EXPECT_LT(peak, -1.0) << song;
    EXPECT_LE(beep_peak, peak) << song;
    album.insert(album.end(), samples.begin(), samples.end());
  }
  const double lufs = integratedLoudness(album, kSampleRateHz);
  std::printf("%-14s %-8s %10.2f   (beep peak %.2f dBFS)\n", "all together", oplCoreName(GetParam()), lufs, beep_peak);
  EXPECT_NEAR(lufs, kGoalLufs, 1.0);
}

// Nine channels at full level, both operators of each sounding (the
// additive connection) in a chord: the chip's own sum is at its limit, and
// at FM volume 15 the output stays below full scale. Nine is all that can
// sound: a song's tenth channel keys on registers the chip does not have.
TEST_P(OutputStage, AtVolume15NineChannelsAtFullLevelStayBelowFullScale) {
  Synth synth(GetParam());
  synth.writeFmVolume(0, 0xFF);
  const int kOperators[9] = {0, 1, 2, 8, 9, 10, 16, 17, 18};
  for (int q = 0; q < 9; ++q) {
    const int op = kOperators[q];
    for (int carrier = 0; carrier <= 3; carrier += 3) {
      synth.writeFm(0, uint8_t(0x20 + op + carrier), 0x21);  // sustained, multiple 1
      synth.writeFm(0, uint8_t(0x40 + op + carrier), 0x00);  // full level
      synth.writeFm(0, uint8_t(0x60 + op + carrier), 0xF0);  // instant attack, no decay
      synth.writeFm(0, uint8_t(0x80 + op + carrier), 0x00);  // sustain at full level
    }
    synth.writeFm(0, uint8_t(0xC0 + q), 0x01);  // additive
    const int fnum = 0x200 + 37 * q;
    synth.writeFm(0, uint8_t(0xA0 + q), uint8_t(fnum & 0xFF));
    synth.writeFm(0, uint8_t(0xB0 + q), uint8_t(0x20 | 4 << 2 | fnum >> 8));
  }
  synth.renderUntil(3'000'000);
  const std::vector<int16_t> samples = synth.takeSamples();
  const double peak = peakDbfs(samples);
  EXPECT_LT(peak, 20.0 * std::log10(32767 / 32768.0));
  EXPECT_GT(peak, -8.0);  // this is the chip at its loudest
}

INSTANTIATE_TEST_SUITE_P(EveryCore, OutputStage, ::testing::Values(OplCore::Nuked, OplCore::Ym3812, OplCore::Dosbox),
                         [](const auto& info) { return std::string(oplCoreName(info.param)); });

// --gain moves the whole export by its decibels, the stems with it.
TEST(OutputStage, GainMovesTheExportsLoudnessByItsDecibels) {
  TempDir dir;
  fs::copy_file(fs::path(VORSEL_SOURCE_DIR) / "songs" / "DEMO.VSL", "DEMO.VSL");
  auto loudness = [](const std::optional<double>& gain) {
    ProgramRun run(10);
    run.options.audio_path = "out.wav";
    run.options.stems_dir = "stems";
    run.options.gain_db = gain;
    run.options.command_tail = "DEMO.VSL";
    EXPECT_EQ(run.go(), 0);
    return std::pair{integratedLoudness(readWavSamples("out.wav"), kSampleRateHz),
                     integratedLoudness(readWavSamples("stems/channel-01.wav"), kSampleRateHz)};
  };
  const auto [mix, stem] = loudness(std::nullopt);
  for (double gain : {-6.5, 3.0}) {
    SCOPED_TRACE(gain);
    const auto [gained_mix, gained_stem] = loudness(gain);
    EXPECT_NEAR(gained_mix - mix, gain, 0.05);
    EXPECT_NEAR(gained_stem - stem, gain, 0.05);
  }
}

// --gain takes decibels from -60 to 20, and only with an audio export.
TEST(CommandLine, GainTakesDecibelsFromMinus60To20ForAnAudioExport) {
  const std::vector<std::string> run = {"--headless", "--seconds", "9", "--wav", "a.wav"};
  struct Accepted {
    std::vector<std::string> args;
    double db;
  };
  for (const Accepted& c : {Accepted{{"--gain", "-60"}, -60.0}, Accepted{{"--gain", "20"}, 20.0},
                            Accepted{{"--gain", "0"}, 0.0}, Accepted{{"--gain=-6.5"}, -6.5},
                            Accepted{{"--gain", "+3"}, 3.0}}) {
    std::vector<std::string> args = run;
    args.insert(args.end(), c.args.begin(), c.args.end());
    Options o;
    std::string error;
    ASSERT_TRUE(parseCommandLine(args, o, error)) << c.args.back() << ": " << error;
    EXPECT_EQ(o.gain_db, c.db);
  }
  for (const char* value : {"21", "-60.5", "x", "3dB", "nan", "inf", " 3", ""}) {
    std::vector<std::string> args = run;
    args.insert(args.end(), {"--gain", value});
    Options o;
    std::string error;
    EXPECT_FALSE(parseCommandLine(args, o, error)) << "'" << value << "'";
    EXPECT_NE(error.find("--gain"), std::string::npos) << error;
  }
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--headless", "--seconds", "9", "--gain", "3"},  // no audio to gain
        std::vector<std::string>{"--gain", "3", "--wav", "a.wav"}}) {           // not headless
    Options o;
    std::string error;
    EXPECT_FALSE(parseCommandLine(args, o, error));
    EXPECT_NE(error.find("--gain"), std::string::npos) << error;
  }
}

// A gain given on the command line scales each sample of the export: -6.02
// dB halves it; +20 dB multiplies it by ten and stops at full scale, never
// wrapping round. The beep is scaled with the FM.
TEST(OutputStage, TheGainScalesEverySampleAndStopsAtFullScale) {
  TempDir dir;
  fs::copy_file(fs::path(VORSEL_SOURCE_DIR) / "songs" / "ROUND.VSL", "ROUND.VSL");
  auto render = [](const std::vector<std::string>& gain) {
    std::vector<std::string> args = {"--headless", "--seconds", "4", "--wav", "out.wav", "ROUND.VSL"};
    args.insert(args.begin(), gain.begin(), gain.end());
    ProgramRun run;
    std::string error;
    EXPECT_TRUE(parseCommandLine(args, run.options, error)) << error;
    EXPECT_EQ(run.go(), 0);
    return readWavSamples("out.wav");
  };
  const std::vector<int16_t> plain = render({}), half = render({"--gain", "-6.0206"}),
                             loud = render({"--gain=20"});
  ASSERT_EQ(half.size(), plain.size());
  ASSERT_EQ(loud.size(), plain.size());
  size_t saturated = 0;
  for (size_t i = 0; i < plain.size(); ++i) {
    ASSERT_LE(std::abs(2 * half[i] - plain[i]), 2) << i;
    // Ten times the plain sample, give or take the rounding of each.
    const int ten_times = 10 * plain[i];
    ASSERT_LE(std::abs(loud[i] - std::clamp(ten_times, -32768, 32767)), 6) << i;
    if (std::abs(ten_times) > 32767 + 6) {
      ASSERT_EQ(loud[i], ten_times > 0 ? 32767 : -32768) << i;
      ++saturated;
    }
  }
  EXPECT_GT(saturated, 0u);  // the loud run did reach full scale

  auto beep = [](double db) {
    Synth beeper(OplCore::Nuked);
    beeper.setOutputGainDb(db);
    beeper.beep(0);
    beeper.renderUntil(100'000);
    return beeper.takeSamples();
  };
  const std::vector<int16_t> plain_beep = beep(0.0), half_beep = beep(-6.0206);
  ASSERT_EQ(half_beep.size(), plain_beep.size());
  ASSERT_GT(peakDbfs(plain_beep), -30.0);
  for (size_t i = 0; i < plain_beep.size(); ++i) ASSERT_LE(std::abs(2 * half_beep[i] - plain_beep[i]), 2) << i;
}

}  // namespace
}  // namespace vorsel::testing
