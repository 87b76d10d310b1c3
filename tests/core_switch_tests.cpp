// SPDX-License-Identifier: LGPL-2.1-or-later
// Switching the OPL emulator core while a song plays: the new core takes
// over the chip's registers and goes on from the same sample, at the same
// loudness.
#include <gtest/gtest.h>

#include <cmath>

#include "captures/stems.h"
#include "captures/audio_file.h"
#include "machine/synth.h"
#include "test_support.h"

namespace vorsel::testing {
namespace {

namespace fs = std::filesystem;

std::vector<int16_t> readWavSamples(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  std::vector<int16_t> samples;
  if (bytes.size() < AudioFile::kWavHeaderBytes) return samples;
  // The data chunk's; a smpl chunk may follow it.
  const size_t data = size_t(bytes[40] | bytes[41] << 8 | bytes[42] << 16 | uint32_t(bytes[43]) << 24);
  const size_t end = std::min(bytes.size(), AudioFile::kWavHeaderBytes + data);
  for (size_t i = AudioFile::kWavHeaderBytes; i + 1 < end; i += 2)
    samples.push_back(int16_t(bytes[i] | bytes[i + 1] << 8));
  return samples;
}

const std::string kDemo = std::string(VORSEL_SOURCE_DIR) + "/songs/DEMO.VSL";

// The longest run of frames, from frame `from` to `to`, in which both sides
// stay within +-50 of silence.
size_t longestQuiet(const std::vector<int16_t>& s, size_t from, size_t to) {
  size_t run = 0, longest = 0;
  for (size_t f = from; f < to; ++f) {
    const bool quiet = std::abs(s[2 * f]) < 50 && std::abs(s[2 * f + 1]) < 50;
    run = quiet ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

double rms(const std::vector<int16_t>& s) {
  double sum = 0;
  for (int16_t v : s) sum += double(v) * v;
  return std::sqrt(sum / double(s.size()));
}

TEST(Script, TheOplEventNamesACore) {
  std::vector<ScriptEvent> events;
  std::string error;
  ASSERT_TRUE(parseScript("1.5 opl ym3812\n2 opl dosbox # faster\n3 opl nuked\n", events, error)) << error;
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].kind, ScriptEvent::Kind::Opl);
  EXPECT_EQ(events[0].core, OplCore::Ym3812);
  EXPECT_EQ(events[0].time_us, 1500000u);
  EXPECT_EQ(events[1].core, OplCore::Dosbox);
  EXPECT_EQ(events[2].core, OplCore::Nuked);
  for (const char* line : {"1 opl", "1 opl opl3", "1 opl nuked dosbox"}) {
    EXPECT_FALSE(parseScript(std::string(line) + "\n", events, error)) << line;
    EXPECT_NE(error.find("line 1"), std::string::npos) << error;
  }
}

// A bundled song switched three times while it sounds, against the same
// run on one core: the same samples up to the first switch, the same length,
// and no silence at any switch.
TEST(CoreSwitch, AScriptedSwitchMidSongLeavesNoGapAndKeepsTheSampleCount) {
  TempDir dir;
  const double switches[] = {5.0, 8.0, 11.0};
  std::vector<int16_t> reference, switched;
  for (bool with_switches : {false, true}) {
    ProgramRun run(13);
    run.options.command_tail = kDemo;
    run.options.audio_path = "out.wav";
    if (with_switches) {
      run.options.stems_dir = "stems";
      run.script = "5 opl ym3812\n8 opl dosbox\n11 opl nuked\n";
    }
    ASSERT_EQ(run.go(), 0);
    (with_switches ? switched : reference) = readWavSamples("out.wav");
    if (with_switches) {
      EXPECT_EQ(run.pc().oplCore(), OplCore::Nuked);
    }
  }
  ASSERT_EQ(switched.size(), reference.size());
  ASSERT_EQ(reference.size(), 2u * 13 * 44100);
  const auto first_switch = size_t(switches[0] * 44100);
  EXPECT_TRUE(std::equal(reference.begin(), reference.begin() + 2 * first_switch, switched.begin()));
  // The first poll at or after 5 s makes it, a pass (1 ms) at most later.
  const size_t changed =
      size_t(std::mismatch(reference.begin(), reference.end(), switched.begin()).first - reference.begin()) / 2;
  EXPECT_GE(changed, first_switch);
  EXPECT_LT(changed, first_switch + 45);

  constexpr size_t kBlockFrames = 1024;  // one block of the synthesizer's rendering
  for (double t : switches) {
    const auto at = size_t(t * 44100);
    const size_t from = at - 4410, to = at + 4410;  // 0.1 s either side
    // The song sounds through the whole stretch on one core ...
    ASSERT_LT(longestQuiet(reference, from, to), kBlockFrames) << t;
    // ... and across the switch too.
    EXPECT_LT(longestQuiet(switched, from, to), kBlockFrames) << t;
  }

  // The stems follow the switches: they still add up to the mix.
  int64_t worst = 0;
  std::vector<std::vector<int16_t>> stems;
  for (int c = 1; fs::exists(fs::path("stems") / StemRecorder::channelFileName(c)); ++c)
    stems.push_back(readWavSamples(fs::path("stems") / StemRecorder::channelFileName(c)));
  ASSERT_EQ(stems.size(), 7u);  // the demo's seven channels
  for (size_t i = 0; i < switched.size(); ++i) {
    int64_t sum = 0;
    for (const auto& s : stems) sum += s[i];
    worst = std::max<int64_t>(worst, std::abs(sum - switched[i]));
  }
  EXPECT_LE(worst, int64_t(stems.size()));
}

// A held note through a switch on the synthesizer alone: it keeps sounding
// on the new core, at the new core's own sample from the switch on.
TEST(CoreSwitch, TheNewCoreTakesOverTheRegistersAndSoundsAHeldNoteAtOnce) {
  for (OplCore to : {OplCore::Ym3812, OplCore::Dosbox, OplCore::Nuked}) {
    Synth synth(OplCore::Nuked), fresh(to);
    // A sustained note on channel 0, and the waveform enable.
    const std::pair<uint8_t, uint8_t> writes[] = {{0x01, 0x20}, {0x20, 0x21}, {0x23, 0x21}, {0x40, 0x10},
                                                  {0x43, 0x00}, {0x60, 0xF0}, {0x63, 0xF0}, {0x80, 0x07},
                                                  {0x83, 0x07}, {0xE3, 0x01}, {0xA0, 0x98}, {0xB0, 0x31}};
    for (auto [reg, value] : writes) synth.writeFm(1000, reg, value), fresh.writeFm(1000, reg, value);
    const uint64_t switch_us = 300000;
    synth.switchCore(switch_us, to);
    EXPECT_EQ(synth.oplCore(), to);
    synth.renderUntil(600000);
    const std::vector<int16_t> out = synth.takeSamples();
    ASSERT_EQ(out.size(), 2u * 26460);
    const size_t at = 13230;  // the switch's sample
    EXPECT_LT(longestQuiet(out, at - 2205, at + 2205), 64u) << oplCoreName(to);
    // After the switch: the new core, keyed on at the switch, at the level of
    // a fresh run of the same core keyed on from the start.
    const std::vector<int16_t> tail(out.begin() + 2 * (at + 4410), out.end());
    fresh.renderUntil(300000);
    const std::vector<int16_t> fresh_out = fresh.takeSamples();
    const std::vector<int16_t> fresh_tail(fresh_out.begin() + 2 * 4410, fresh_out.end());
    EXPECT_NEAR(rms(tail), rms(fresh_tail), 0.05 * rms(fresh_tail)) << oplCoreName(to);
  }
}

// The cores' levels: the same passages at about the same loudness, so that
// a switch does not jump.
TEST(CoreSwitch, TheCoresPlayTheSamePassageWithinOneDecibel) {
  TempDir dir;
  for (const char* song : {"DEMO.VSL", "CANON.VSL"}) {
    double nuked = 0;
    for (OplCore core : {OplCore::Nuked, OplCore::Ym3812, OplCore::Dosbox}) {
      ProgramRun run(20);
      run.options.command_tail = std::string(VORSEL_SOURCE_DIR) + "/songs/" + song;
      run.options.opl_core = core;
      run.options.audio_path = "out.wav";
      ASSERT_EQ(run.go(), 0);
      const double level = rms(readWavSamples("out.wav"));
      if (core == OplCore::Nuked) nuked = level;
      EXPECT_LT(std::abs(20 * std::log10(level / nuked)), 1.0) << song << " on " << oplCoreName(core);
    }
  }
}

}  // namespace
}  // namespace vorsel::testing
