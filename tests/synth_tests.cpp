// SPDX-License-Identifier: LGPL-2.1-or-later
// The synthesizer behind the card: each core, writes at their exact
// sample, the FM volume's curve, the beep, the skipped silence and the
// cores' names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "machine/synth.h"
#include "machine/time_base.h"
#include "synth_fixture.h"

namespace vorsel {
namespace {

// --- Synthesizer ---------------------------------------------------------------------


void setUpNote(Synth& synth, uint64_t time_us) {
  // Each entry of kNote is a register and its value. All nine writes carry the same stamp, and
  // 0xB0, the key-on register, is not among them, so the channel is programmed but stays quiet
  // until the caller keys it on.
  for (const auto& w : kNote) synth.writeFm(time_us, w[0], w[1]);
}

// Sets up the note at time 0 and keys it on at key_on_us.
void playNote(Synth& synth, uint64_t key_on_us) {
  // The set-up is stamped 0 whatever key_on_us is, so a caller with a later key-on gets a stretch
  // in which the channel is programmed but not sounding.
  setUpNote(synth, 0);
  synth.writeFm(key_on_us, kKeyOnReg, kKeyOnValue);
}

// Samples are interleaved left, right, so frame f has its left sample at 2 * f and its right one
// at 2 * f + 1. end_frame is exclusive and must lie above first_frame: an empty range divides 0 by
// 0. The sum is a double because two full-scale squares (2 * 32768 * 32768) already overflow an
// int.
double rms(const std::vector<int16_t>& out, int channel, size_t first_frame, size_t end_frame) {
  double sum = 0;
  for (size_t f = first_frame; f < end_frame; ++f) sum += double(out[2 * f + channel]) * out[2 * f + channel];
  return std::sqrt(sum / double(end_frame - first_frame));
}

// Checks both sides of every frame in the half-open range. An empty range counts as silent, so a
// caller must make sure that its range holds frames.
bool silent(const std::vector<int16_t>& out, size_t first_frame, size_t end_frame) {
  return std::all_of(out.begin() + 2 * first_frame, out.begin() + 2 * end_frame, [](int16_t s) { return s == 0; });
}

// Silent but for Nuked's negative zero: a channel programmed and not keyed
// on puts out -1 there, which the power-on FM volume rounds to -1.
bool silentButForNegativeZero(const std::vector<int16_t>& out, size_t first_frame, size_t end_frame) {
  return std::all_of(out.begin() + 2 * first_frame, out.begin() + 2 * end_frame,
                     [](int16_t s) { return s == 0 || s == -1; });
}

}  // namespace

// Found by argument-dependent lookup, so it lives beside OplCore.
static void PrintTo(OplCore core, std::ostream* os) { *os << oplCoreName(core); }

namespace {

// Every TEST_P of this suite runs once for each core listed in the instantiation further down;
// GetParam() is the core of the current run.
class SynthCoreTest : public ::testing::TestWithParam<OplCore> {};

TEST_P(SynthCoreTest, GivenASimpleNote_WhenItIsKeyedOn_ThenBothSidesAreSilentBeforeAndSoundAfter) {
  Synth synth{GetParam()};
  playNote(synth, 100'000);
  synth.renderUntil(300'000);
  const std::vector<int16_t> out = synth.takeSamples();

  // 300 ms at 44100 Hz are 13230 frames, hence 26460 samples. The size is asserted first because
  // the checks below index by frame.
  ASSERT_EQ(out.size(), 2 * frameAt(300'000));
  EXPECT_TRUE(silentButForNegativeZero(out, 0, frameAt(100'000)));
  EXPECT_GT(rms(out, 0, frameAt(100'000), frameAt(300'000)), 500);
  EXPECT_GT(rms(out, 1, frameAt(100'000), frameAt(300'000)), 500);
}

TEST_P(SynthCoreTest, GivenANoteWrittenInOneBurstAtAnOddMicrosecond_WhenRendered_ThenItStartsAtThatExactFrame) {
  Synth synth{GetParam()};
  // 123457 us * 44100 / 1000000 is 5444.45, so the note belongs to frame 5444, the fraction being
  // dropped.
  const uint64_t key_on_us = 123'457;  // frame 5444.45
  // All ten writes share one stamp, as when the machine clock does not move
  // between them: none may be deferred past it.
  setUpNote(synth, key_on_us);
  synth.writeFm(key_on_us, kKeyOnReg, kKeyOnValue);
  synth.renderUntil(key_on_us + 20'000);
  const std::vector<int16_t> out = synth.takeSamples();

  const size_t start = frameAt(key_on_us);
  ASSERT_EQ(start, 5444u);
  // Plain silence can be asked for here, without the allowance for -1, because the channel is not
  // even programmed before the burst.
  EXPECT_TRUE(silent(out, 0, start));
  // A waveform may start at a zero crossing, so allow the first two frames.
  EXPECT_FALSE(silent(out, start, start + 2));
}

// A seek in the library starts from such a copy: every core has one, it
// renders on exactly as the original does, and neither depends on the other
// (the original renders on alike after the copy is gone).
TEST_P(SynthCoreTest, GivenASnapshotMidNote_WhenBothRenderOnWithTheSameWrites_ThenTheirSamplesAreTheSame) {
  Synth original{GetParam()};
  playNote(original, 10'000);
  original.writeFm(60'000, 0xA0, 0x50);  // a new pitch mid-note
  original.renderUntil(80'000);
  // Empties the buffer before the copy is made, so that both synthesizers go on from 80 ms with no
  // earlier samples waiting.
  original.takeSamples();
  std::unique_ptr<Synth> copy = original.snapshot();
  // An assertion rather than an expectation, because the copy is dereferenced right below.
  ASSERT_NE(copy, nullptr) << oplCoreName(GetParam()) << ": no snapshot, so a seek would render from the start";
  const auto go_on = [](Synth& s) {
    s.writeFm(120'000, 0xE0, 0x02);  // another waveform
    // 0x11 is 0x31 with bit 0x20, the key-on bit, cleared; the octave and the high pitch bits stay
    // as they were, so the release keeps its pitch.
    s.writeFm(150'000, kKeyOnReg, 0x11);  // key-off
    s.writeFm(200'000, kKeyOnReg, kKeyOnValue);
    s.renderUntil(300'000);
    return s.takeSamples();
  };
  const std::vector<int16_t> from_copy = go_on(*copy);
  // The copy is destroyed before the original renders on: state that the two still shared would
  // now be gone or changed, and the comparison below would show it.
  copy.reset();
  const std::vector<int16_t> from_original = go_on(original);
  // Only the frames after the snapshot count: 13230 - 3528 = 9702 frames, 19404 samples.
  ASSERT_EQ(from_copy.size(), 2 * (frameAt(300'000) - frameAt(80'000)));
  // Two silent outputs would also be equal, so the note must be heard for the comparison to mean
  // something.
  EXPECT_GT(rms(from_original, 0, 0, from_original.size() / 2), 100);
  EXPECT_EQ(from_copy, from_original);
}

TEST_P(SynthCoreTest, GivenTheSameWrites_WhenRenderedAndTakenInPieces_ThenTheOutputEqualsOneRender) {
  struct Step {
    uint64_t time_us;
    std::function<void(Synth&)> apply;
  };
  // Sorted by time, as the loop below walks through them once and never goes back. Each time
  // stands twice, in time_us and inside the call, and the two must agree.
  const std::vector<Step> steps = {
      {0, [](Synth& s) { setUpNote(s, 0); }},
      {20'000, [](Synth& s) { s.writeFm(20'000, kKeyOnReg, kKeyOnValue); }},
      {30'000, [](Synth& s) { s.beep(30'000); }},
      {100'000, [](Synth& s) { s.writeFmVolume(100'000, 0xF7); }},
      {150'000, [](Synth& s) { s.writeFm(150'000, 0xA0, 0x50); }},
  };
  // The stops are chosen for their edges: 1 us is still frame 0, so that piece is empty; 19'999
  // ends one frame short of the key-on (881 against 882); 40'000 and 40'001 both fall in frame
  // 1764, so nothing is added between them; 150'000 is also the time of a write.
  const uint64_t stops_us[] = {1, 999, 19'999, 40'000, 40'001, 123'456, 150'000, 400'000};
  Synth whole{GetParam()}, pieces{GetParam()};
  std::vector<int16_t> joined;
  size_t next_step = 0;
  for (uint64_t stop : stops_us) {
    // With <= a step at the very time of a stop is handed over before that render, as the pitch
    // change at 150'000 is. No step reaches the synthesizer after its own time has been rendered.
    for (; next_step < steps.size() && steps[next_step].time_us <= stop; ++next_step) steps[next_step].apply(pieces);
    pieces.renderUntil(stop);
    const std::vector<int16_t> part = pieces.takeSamples();
    joined.insert(joined.end(), part.begin(), part.end());
  }
  // The other extreme: everything is queued up front, and one render has to place each step by its
  // stamp alone.
  for (const Step& step : steps) step.apply(whole);
  whole.renderUntil(400'000);

  EXPECT_EQ(joined, whole.takeSamples());
  // The count runs over the whole life of the synthesizer and is not reset when samples are taken:
  // 400 ms are 17640 frames.
  EXPECT_EQ(pieces.framesRendered(), frameAt(400'000));
}

TEST(SynthLevelTest, GivenTheSameNote_WhenPlayedOnEachCore_ThenTheLoudnessMatchesWithin1dB) {
  std::vector<double> levels;
  for (OplCore core : {OplCore::Nuked, OplCore::Ym3812, OplCore::Dosbox}) {
    Synth synth{core};
    playNote(synth, 0);
    synth.renderUntil(200'000);
    levels.push_back(rms(synth.takeSamples(), 0, 0, frameAt(200'000)));
  }
  // The first level, Nuked's, is the reference and compares with itself as 0 dB. One dB either way
  // allows a ratio from about 0.89 to 1.12.
  for (double level : levels) EXPECT_NEAR(20 * std::log10(level / levels[0]), 0.0, 1.0);
}

// GoogleTest accepts only letters, digits and underscores in these generated names, so a core's
// name must keep to them.
INSTANTIATE_TEST_SUITE_P(SynthCores, SynthCoreTest, ::testing::Values(OplCore::Nuked, OplCore::Ym3812, OplCore::Dosbox),
                         [](const auto& info) { return std::string(oplCoreName(info.param)); });

// --- FM volume ---------------------------------------------------------------------------

struct VolumeCase {
  const char* name;
  // With no value the register is not written at all, which is how the power-on state itself gets
  // tested.
  std::optional<uint8_t> value;  // none: the power-on value
  // Factors of amplitude, not decibels: -2 dB is 10^(-2/20) = 0.79433. The high four bits of the
  // value set the left side and the low four the right, so 0xF0 gives 1.0 and 0.0.
  double left_gain, right_gain;  // relative to 0xFF
};

void PrintTo(const VolumeCase& c, std::ostream* os) { *os << c.name; }

class SynthVolumeTest : public ::testing::TestWithParam<VolumeCase> {};

TEST_P(SynthVolumeTest, GivenAnFmVolume_WhenANoteIsPlayed_ThenEachSideIsScaledByTheCurve) {
  const VolumeCase c = GetParam();
  Synth full{OplCore::Nuked}, scaled{OplCore::Nuked};
  full.writeFmVolume(0, 0xFF);
  if (c.value) scaled.writeFmVolume(0, *c.value);
  for (Synth* synth : {&full, &scaled}) {
    playNote(*synth, 0);
    synth->renderUntil(200'000);
  }
  const std::vector<int16_t> reference = full.takeSamples(), out = scaled.takeSamples();
  const size_t end = frameAt(200'000);

  const double gains[2] = {c.left_gain, c.right_gain};
  for (int side = 0; side < 2; ++side) {
    // Dividing by the same note at full volume cancels the note's own level and leaves only the
    // gain.
    const double ratio = rms(out, side, 0, end) / rms(reference, side, 0, end);
    // The tolerance is 1 % of the expected gain and shrinks to nothing at 0, so a muted side is
    // compared exactly: the ratio is 0 only if each of its samples is 0.
    if (gains[side] == 0)
      EXPECT_EQ(ratio, 0.0) << "side " << side << " must be exactly silent";
    else
      EXPECT_NEAR(ratio, gains[side], 0.01 * gains[side]) << "side " << side;
  }
}

// Relative to 15 (-1 dB): 10 is -3 dB, each step above it 0.4 dB more and
// each below it 2 dB less: 10 is -2 dB from 15, 14 -0.4 dB, 5 -12 dB, 1 -20 dB.
INSTANTIATE_TEST_SUITE_P(
    SynthLevels, SynthVolumeTest,
    ::testing::Values(VolumeCase{"PowerOn", std::nullopt, 0.79433, 0.79433},
                      VolumeCase{"Level10", uint8_t{0xAA}, 0.79433, 0.79433},
                      VolumeCase{"Silent", uint8_t{0x00}, 0.0, 0.0},
                      VolumeCase{"LeftOnly", uint8_t{0xF0}, 1.0, 0.0},
                      VolumeCase{"RightOnly", uint8_t{0x0F}, 0.0, 1.0},
                      VolumeCase{"Level5Left14Right", uint8_t{0x5E}, 0.25119, 0.95499},
                      VolumeCase{"Level1", uint8_t{0x11}, 0.1, 0.1}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Beep ----------------------------------------------------------------------------------

TEST(SynthBeepTest, GivenNoFmSound_WhenABeepIsStarted_ThenAn800HzSquareSoundsFor250msFromItsFrame) {
  Synth synth{OplCore::Nuked};
  const uint64_t beep_us = 50'000;
  synth.beep(beep_us);
  synth.renderUntil(600'000);
  const std::vector<int16_t> out = synth.takeSamples();

  // Frame 2205 to frame 13230, the end exclusive: 250 ms are 11025 frames.
  const size_t start = frameAt(beep_us), end = start + 44100 / 4;
  EXPECT_TRUE(silent(out, 0, start));
  EXPECT_TRUE(silent(out, end, frameAt(600'000)));
  int sign_changes = 0;
  for (size_t f = start; f < end; ++f) {
    ASSERT_NE(out[2 * f], 0) << "frame " << f;
    EXPECT_EQ(out[2 * f], out[2 * f + 1]);
    // The first frame is left out because the sample before it belongs to the silence, not to the
    // square. Index 2 * f - 2 is the left sample of the previous frame.
    if (f > start && (out[2 * f] > 0) != (out[2 * f - 2] > 0)) ++sign_changes;
  }
  // 200 cycles in 250 ms: 400 half periods, 399 changes between them.
  EXPECT_NEAR(sign_changes, 399, 2);
}

TEST(SynthBeepTest, GivenAFullScaleChord_WhenABeepIsMixedIn_ThenTheSumSaturatesInsteadOfWrapping) {
  Synth plain{OplCore::Nuked}, beeping{OplCore::Nuked};
  for (Synth* synth : {&plain, &beeping}) {
    synth->writeFmVolume(0, 0xFF);
    for (uint8_t ch = 0; ch < 9; ++ch) {
      // Operator registers are not numbered straight through: each group of three channels starts
      // 8 further on. Channel 4 gets 1 * 8 + 1 = 9, channel 8 gets 2 * 8 + 2 = 18. The second
      // operator's distance of 3 is already in kNote's registers.
      const uint8_t op = uint8_t(ch / 3 * 8 + ch % 3);
      for (const auto& w : kNote) {
        // Registers from 0xA0 on count by channel, those below by operator, so the two kinds need
        // different offsets.
        const bool per_channel = w[0] >= 0xA0;
        synth->writeFm(0, uint8_t(w[0] + (per_channel ? ch : op)), w[1]);
      }
      synth->writeFm(0, uint8_t(kKeyOnReg + ch), kKeyOnValue);
    }
  }
  beeping.beep(0);
  // 250 ms is just the length of the beep, so every frame compared below has the square in it.
  plain.renderUntil(250'000);
  beeping.renderUntil(250'000);
  const std::vector<int16_t> fm = plain.takeSamples(), mixed = beeping.takeSamples();

  ASSERT_EQ(fm.size(), mixed.size());
  int saturated = 0;
  for (size_t i = 0; i < fm.size(); ++i) {
    const int beep = Synth::kBeepAmplitude;
    // The test does not assume which half of the square a sample falls in: it must equal the
    // chip's sample plus or minus the beep, held to 16 bits. A sum of 33000 has to come out as
    // 32767; wrapped, it would be -32536 and match neither.
    const int up = std::clamp(fm[i] + beep, -32768, 32767), down = std::clamp(fm[i] - beep, -32768, 32767);
    ASSERT_TRUE(mixed[i] == up || mixed[i] == down) << "sample " << i << ": " << fm[i] << " -> " << mixed[i];
    // Counts only samples that lie within one beep amplitude of the limit and ended on it, as
    // proof that the clamp was really exercised.
    if (std::abs(fm[i]) > 32767 - beep && (mixed[i] == 32767 || mixed[i] == -32768)) ++saturated;
  }
  EXPECT_GT(saturated, 0) << "the chord should be loud enough to saturate";
}

// The beep's frames are mixed one by one, the others in bulk: a beep that
// starts and ends inside one render leaves every frame outside it as the
// chip's and puts the square on exactly its own.
TEST(SynthBeepTest, GivenABeepInsideOneRender_WhenMixed_ThenExactlyItsFramesCarryTheSquare) {
  Synth plain{OplCore::Nuked}, beeping{OplCore::Nuked};
  const uint64_t beep_us = 100'003;
  for (Synth* synth : {&plain, &beeping}) playNote(*synth, 0);
  beeping.beep(beep_us);
  plain.renderUntil(500'000);
  beeping.renderUntil(500'000);
  const std::vector<int16_t> fm = plain.takeSamples(), mixed = beeping.takeSamples();

  ASSERT_EQ(fm.size(), mixed.size());
  // 100'003 us is frame 4410.13, so the square covers frames 4410 to 15434.
  const size_t first = frameAt(beep_us), end = first + kSampleRateHz / 4;
  for (size_t f = 0; f < fm.size() / 2; ++f)
    for (size_t side = 0; side < 2; ++side) {
      // The difference is exact only while the sum stays within 16 bits, which is why a single
      // note is used here and not the chord.
      const int chip = fm[2 * f + side], out = mixed[2 * f + side];
      if (f < first || f >= end)
        ASSERT_EQ(out, chip) << "frame " << f;
      else
        ASSERT_EQ(std::abs(out - chip), Synth::kBeepAmplitude) << "frame " << f;
    }
  EXPECT_GT(rms(fm, 0, first, end), 500) << "the note should sound under the beep";
}

// --- Skipping the chip's silence (the window's audio) --------------------------------------

TEST(SynthSilenceTest, GivenSkippingOnNuked_WhenTheChipRestsSoundsAndRestsAgain_ThenOnlyTheRestsAreSkipped) {
  Synth synth{OplCore::Nuked};
  synth.setSkipSilence(true);
  synth.renderUntil(100'000);
  EXPECT_EQ(synth.skippedFrames(), frameAt(100'000)) << "a chip at power-on is silent";

  // The note's set-up is stamped 0, behind the 100 ms already rendered, so this also relies on
  // writes with a past stamp still taking effect.
  playNote(synth, 100'000);
  synth.renderUntil(400'000);
  EXPECT_EQ(synth.skippedFrames(), frameAt(100'000)) << "a sounding note is never skipped";
  synth.writeFm(400'000, kKeyOnReg, kKeyOnValue & ~0x20);
  synth.renderUntil(3'400'000);
  const std::vector<int16_t> out = synth.takeSamples();

  // Skipped frames are still delivered, as zeros: the output has its full length and the sound
  // stays in time.
  ASSERT_EQ(out.size(), 2 * frameAt(3'400'000));
  EXPECT_TRUE(silent(out, 0, frameAt(100'000)));
  EXPECT_GT(rms(out, 0, frameAt(100'000), frameAt(400'000)), 500);
  EXPECT_GT(rms(out, 0, frameAt(400'000), frameAt(400'000) + 100), 0) << "the release sounds";
  // Takes off the 4410 frames of the opening rest, leaving those skipped since the key-off.
  const uint64_t skipped_after_release = synth.skippedFrames() - frameAt(100'000);
  EXPECT_GT(skipped_after_release, frameAt(1'000'000)) << "the envelope ended within 2 s of the key-off";
  // The skipped frames after the release must be one unbroken run up to the end, so counting back
  // from the end finds where they begin.
  EXPECT_TRUE(silent(out, frameAt(3'400'000) - size_t(skipped_after_release), frameAt(3'400'000)));
}

TEST(SynthSilenceTest, GivenACoreWhoseStateIsHidden_WhenSkippingIsOn_ThenItRendersAsEver) {
  for (OplCore core : {OplCore::Ym3812, OplCore::Dosbox}) {
    Synth skipping{core}, plain{core};
    skipping.setSkipSilence(true);
    for (Synth* synth : {&skipping, &plain}) {
      synth->renderUntil(50'000);
      playNote(*synth, 50'000);
      synth->renderUntil(200'000);
    }
    EXPECT_EQ(skipping.skippedFrames(), 0u) << oplCoreName(core);
    // Besides skipping nothing, the setting must not change a single sample against a synthesizer
    // that never had it.
    EXPECT_EQ(skipping.takeSamples(), plain.takeSamples()) << oplCoreName(core);
  }
}

// --- Core names ---------------------------------------------------------------------------

TEST(SynthCoreNameTest, GivenTheCommandLineNames_WhenParsed_ThenEachNamesItsCoreAndOthersAreRefused) {
  const std::pair<const char*, OplCore> names[] = {
      {"nuked", OplCore::Nuked}, {"ym3812", OplCore::Ym3812}, {"dosbox", OplCore::Dosbox}};
  for (const auto& [name, expected] : names) {
    OplCore core = OplCore::Nuked;
    EXPECT_TRUE(parseOplCore(name, core)) << name;
    EXPECT_EQ(core, expected) << name;
    // The name has to survive the way back too, so that a printed core name can be given as an
    // option again.
    EXPECT_STREQ(oplCoreName(expected), name);
  }
  // Starts from a core other than the first one, so that the last check shows a refused name
  // leaves the caller's value alone.
  OplCore core = OplCore::Ym3812;
  // The match is exact: an empty name, another case, an unknown core and a trailing space are all
  // refused.
  for (const char* bad : {"", "Nuked", "opl3", "ym3812 "}) EXPECT_FALSE(parseOplCore(bad, core)) << bad;
  EXPECT_EQ(core, OplCore::Ym3812);
}

}  // namespace
}  // namespace vorsel
