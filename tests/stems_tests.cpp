// SPDX-License-Identifier: LGPL-2.1-or-later
// The stems: one WAV per song channel and one for the beep, adding up to
// the mix; and the command line of the exports.
#include <gtest/gtest.h>

#include <cstdlib>

#include "captures/stems.h"
#include "captures/vgm_writer.h"
#include "export_fixture.h"
#include "frontends/command_line.h"
#include "machine/synth.h"

namespace vorsel::testing {
namespace {

namespace fs = std::filesystem;

// The stems of a bundled song, with a fade: one per song channel, each
// only its channel, adding up to the mix.
TEST(Stems, OnePerChannelAddingUpToTheMixOnEveryCore) {
  for (OplCore core : {OplCore::Nuked, OplCore::Ym3812, OplCore::Dosbox}) {
    TempDir dir;
    const std::string song = std::string(VORSEL_SOURCE_DIR) + "/songs/GREENSLV.VSL";
    ProgramRun run(5);
    run.options.command_tail = song;
    run.options.opl_core = core;
    run.options.audio_path = "mix.wav";
    run.options.stems_dir = "stems";
    run.options.fade_seconds = 1;
    ASSERT_EQ(run.go(), 0);
    const std::vector<int16_t> mix = readWavSamples("mix.wav");
    ASSERT_EQ(mix.size(), 2 * vgmSampleAt(run.session->endTimeUs()));
    const int channels = le16(readFile(song), 10);  // the song's channel count
    ASSERT_EQ(channels, 9);
    std::vector<std::vector<int16_t>> stems;
    for (int c = 1; c <= channels; ++c) {
      stems.push_back(readWavSamples(fs::path("stems") / StemRecorder::channelFileName(c)));
      ASSERT_EQ(stems.back().size(), mix.size()) << oplCoreName(core) << " channel " << c;
    }
    EXPECT_FALSE(fs::exists(fs::path("stems") / StemRecorder::channelFileName(channels + 1)));
    EXPECT_FALSE(fs::exists("stems/beep.wav"));  // the run did not beep
    int64_t worst = 0;
    std::vector<double> energy(stems.size(), 0.0);
    for (size_t i = 0; i < mix.size(); ++i) {
      int64_t sum = 0;
      for (size_t k = 0; k < stems.size(); ++k) sum += stems[k][i], energy[k] += std::abs(stems[k][i]);
      worst = std::max<int64_t>(worst, std::abs(sum - mix[i]));
    }
    // Each stem is rounded once after the mixer's gain, once in the fade.
    EXPECT_LE(worst, int64_t(stems.size())) << oplCoreName(core);
    // The channels that play by then sound in their own stems only.
    int sounding = 0;
    for (size_t k = 0; k < stems.size(); ++k) sounding += energy[k] > 1e5;
    EXPECT_GE(sounding, 3) << oplCoreName(core);
    EXPECT_LT(sounding, int(stems.size())) << oplCoreName(core);
  }
}

// The recorder alone, on a stream with the mixer's volume and a beep: the
// beep has its own stem, and the stems still add up to a synthesizer fed
// the same stream.
TEST(Stems, TheBeepIsAStemOfItsOwnAndTheVolumeScalesEveryStem) {
  TempDir dir;
  StemRecorder recorder(OplCore::Nuked);
  Synth mix(OplCore::Nuked);
  std::vector<CardEvent> events;
  auto fm = [&](uint64_t t, uint8_t reg, uint8_t value) { events.push_back({t, CardDevice::Fm, reg, value}); };
  // Two channels of a plain instrument, keyed on at 10 and 50 ms.
  for (uint8_t op : {0, 1}) {
    fm(1000, uint8_t(0x20 + op), 0x01), fm(1000, uint8_t(0x23 + op), 0x01);
    fm(1000, uint8_t(0x40 + op), 0x10), fm(1000, uint8_t(0x43 + op), 0x00);
    fm(1000, uint8_t(0x60 + op), 0xF0), fm(1000, uint8_t(0x63 + op), 0xF0);
    fm(1000, uint8_t(0x80 + op), 0x77), fm(1000, uint8_t(0x83 + op), 0x77);
  }
  fm(10000, 0xA0, 0x98), fm(10000, 0xB0, 0x31);
  fm(50000, 0xA1, 0x20), fm(50000, 0xB1, 0x2E);
  events.push_back({120000, CardDevice::Mixer, 0x26, 0x5F});  // left quieter than right
  events.push_back({150000, CardDevice::Beep, 0, 0});
  fm(300000, 0xB0, 0x11);
  for (const CardEvent& e : events) {
    recorder.onCardEvent(e);
    if (e.device == CardDevice::Fm) mix.writeFm(e.time_us, e.reg, e.value);
    if (e.device == CardDevice::Mixer) mix.writeFmVolume(e.time_us, e.value);
    if (e.device == CardDevice::Beep) mix.beep(e.time_us);
  }
  const uint64_t end_us = 500000;
  mix.renderUntil(end_us);
  const std::vector<int16_t> expected = mix.takeSamples();
  EXPECT_EQ(recorder.keyedChannels(), 2);
  std::string error;
  ASSERT_TRUE(recorder.write("out", 2, {end_us, 0, {}, "SONG.VSL"}, error)) << error;
  const std::vector<int16_t> a = readWavSamples("out/channel-01.wav"), b = readWavSamples("out/channel-02.wav"),
                             beep = readWavSamples("out/beep.wav");
  ASSERT_EQ(a.size(), expected.size());
  ASSERT_EQ(b.size(), expected.size());
  ASSERT_EQ(beep.size(), expected.size());
  int64_t worst = 0, beep_energy = 0, a_before_b = 0, b_before_b = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    worst = std::max<int64_t>(worst, std::abs(a[i] + b[i] + beep[i] - expected[i]));
    beep_energy += std::abs(beep[i]);
    if (i / 2 < 50 * 441 / 10) a_before_b += std::abs(a[i]), b_before_b += std::abs(b[i]);
  }
  EXPECT_LE(worst, 3);
  EXPECT_GT(beep_energy, 0);
  EXPECT_GT(a_before_b, 0);    // channel 1 sounds from 10 ms
  EXPECT_EQ(b_before_b, 0);    // channel 2 not before its own key-on
  // The beep's stem is the beep alone: nothing before it starts.
  for (size_t i = 0; i < 2 * vgmSampleAt(150000); ++i) ASSERT_EQ(beep[i], 0) << i;
}

TEST(CommandLine, ExportsNeedHeadlessAndANameAndTheMessageNamesTheOption) {
  struct Case {
    std::vector<std::string> args;
    const char* named;
  };
  const std::vector<Case> cases = {
      {{"--vgm", "a.vgm"}, "--vgm"},
      {{"--dro", "a.dro"}, "--dro"},
      {{"--stems", "dir"}, "--stems"},
      {{"--headless", "--seconds", "1", "--vgm="}, "--vgm"},
      {{"--headless", "--seconds", "1", "--dro"}, "--dro"},
      {{"--headless", "--seconds", "1", "--stems="}, "--stems"},
  };
  for (const Case& c : cases) {
    Options o;
    std::string error;
    EXPECT_FALSE(parseCommandLine(c.args, o, error)) << c.named;
    EXPECT_NE(error.find(c.named), std::string::npos) << error;
  }
  Options o;
  std::string error;
  ASSERT_TRUE(parseCommandLine(
      {"--headless", "--seconds", "1", "--vgm", "a.vgm", "--dro=a.dro", "--stems", "s", "--fade", "0.5"}, o, error))
      << error;
  EXPECT_EQ(o.vgm_path, "a.vgm");
  EXPECT_EQ(o.dro_path, "a.dro");
  EXPECT_EQ(o.stems_dir, "s");
}

}  // namespace
}  // namespace vorsel::testing
