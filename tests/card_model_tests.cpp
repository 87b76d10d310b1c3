// SPDX-License-Identifier: LGPL-2.1-or-later
// The card model decides how the FM chip takes the program's writes,
// whichever emulator core renders it: on the OPL2 cards (sb2, sbpro) the
// song's waveform command changes nothing, since the program never sets the
// waveform enable; on the OPL3 card (sb16) it changes the timbre at once.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>

#include "frontends/headless/script.h"
#include "machine/sound_cards.h"
#include "machine/synth.h"
#include "playback_fixture.h"

namespace vorsel::testing {
namespace {

constexpr CardModel kCards[] = {CardModel::Sb2, CardModel::SbPro, CardModel::Sb16};
constexpr OplCore kCores[] = {OplCore::Nuked, OplCore::Ym3812, OplCore::Dosbox};

// A held A of block 4 (F-number 577: 437.7 Hz) for one second each: plain,
// then after waveform 1 (half sine) on its modulator, then after feedback 7.
// Lengths and octaves sit between the commands and the notes, since a note
// right after an operand of 250 or more is not held.
const std::vector<int16_t> kWaveThenFeedback = {253, 100, 254, 4, 65,  252, 301, 253, 100,
                                                65,  250, 314, 254, 4,  65,  255, 100, 251};
constexpr double kNoteHz = 577.0 * 49716.0 / 65536.0;
// The middle half second of each note.
constexpr double kPlainFrom = 0.25, kWaveFrom = 1.25, kFeedbackFrom = 2.25, kSpan = 0.5;

// The first eight harmonics' magnitudes over [from, from + span), as
// fractions of their sum (Goertzel at each harmonic).
std::array<double, 8> harmonics(const std::vector<double>& left, double from, double span = kSpan) {
  const size_t first = size_t(from * kSampleRateHz), count = size_t(span * kSampleRateHz);
  std::array<double, 8> out{};
  double total = 0;
  for (size_t h = 0; h < out.size(); ++h) {
    const double w = 2 * std::numbers::pi * kNoteHz * double(h + 1) / kSampleRateHz;
    double s1 = 0, s2 = 0;
    for (size_t i = first; i < first + count; ++i) {
      const double s0 = left[i] + 2 * std::cos(w) * s1 - s2;
      s2 = s1, s1 = s0;
    }
    out[h] = std::sqrt(s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2);
    total += out[h];
  }
  for (double& m : out) m /= total;
  return out;
}

// How far apart two timbres are: the largest change of one harmonic's share.
double timbreDistance(const std::array<double, 8>& a, const std::array<double, 8>& b) {
  double worst = 0;
  for (size_t h = 0; h < a.size(); ++h) worst = std::max(worst, std::abs(a[h] - b[h]));
  return worst;
}

struct Rendered {
  std::vector<double> left;
  EventRecorder events;
};

Rendered render(CardModel card, OplCore core, const std::string& script = "") {
  TempDir dir;
  SongFile song = songOfColumns({kWaveThenFeedback});
  // Both operators sustained at full level, the modulator 12 dB down.
  song.instruments[0] = {0x21, 0x00, 0xF0, 0x07, 0x21, 0x10, 0xF0, 0x07};
  dir.write("SONG.VSL", buildSongFile(song));
  ProgramRun run(3.2);
  run.options.command_tail = "song.vsl";
  run.options.card_model = card;
  run.options.opl_core = core;
  run.options.audio_path = "out.wav";
  run.script = script;
  EXPECT_EQ(run.go(), 0);
  return {readWavLeft(dir.path() / "out.wav"), run.recorder};
}

TEST(CardModels, TheWaveformCommandActsOnTheOpl3CardOnlyWhateverCoreRendersIt) {
  for (CardModel card : kCards)
    for (OplCore core : kCores) {
      const std::string name = std::string(cardSpec(card).name) + " on " + oplCoreName(core);
      const Rendered r = render(card, core);
      ASSERT_GT(r.left.size(), size_t(3.1 * kSampleRateHz)) << name;
      const auto plain = harmonics(r.left, kPlainFrom), wave = harmonics(r.left, kWaveFrom),
                 feedback = harmonics(r.left, kFeedbackFrom);
      const double waveChange = timbreDistance(plain, wave), feedbackChange = timbreDistance(wave, feedback);
      if (cardSpec(card).chip == OplChip::Ymf262)
        EXPECT_GT(waveChange, 0.05) << name;
      else
        EXPECT_LT(waveChange, 0.005) << name;
      // The feedback command sounds on every card: the measure can see a
      // change where there is one.
      EXPECT_GT(feedbackChange, 0.05) << name;
    }
}

// The card's register writes are the program's, whatever the card: the
// model changes only how the chip takes them.
TEST(CardModels, EveryCardGetsTheSameFmWrites) {
  const std::vector<CardEvent> reference = render(CardModel::Sb16, OplCore::Nuked).events.fm();
  for (CardModel card : {CardModel::Sb2, CardModel::SbPro}) {
    const std::vector<CardEvent> fm = render(card, OplCore::Nuked).events.fm();
    ASSERT_EQ(fm.size(), reference.size()) << cardSpec(card).name;
    for (size_t i = 0; i < fm.size(); ++i) {
      EXPECT_EQ(fm[i].time_us, reference[i].time_us) << i;
      EXPECT_EQ(fm[i].reg, reference[i].reg) << i;
      EXPECT_EQ(fm[i].value, reference[i].value) << i;
    }
  }
}

// A held note of a modulator with waveform 1: the timbre over [from, to)
// of a synthesizer of that card and core, with the enable as given.
std::array<double, 8> heldWaveform(CardModel card, OplCore core, bool enable_first, bool clear_after) {
  Synth synth(core, card);
  const std::pair<uint8_t, uint8_t> writes[] = {{0x01, uint8_t(enable_first ? 0x20 : 0x00)},
                                                {0x20, 0x21}, {0x23, 0x21}, {0x40, 0x10}, {0x43, 0x00},
                                                {0x60, 0xF0}, {0x63, 0xF0}, {0x80, 0x07}, {0x83, 0x07},
                                                {0xE0, 0x01}, {0xA0, 0x41}, {0xB0, 0x32}};
  for (auto [reg, value] : writes) synth.writeFm(1000, reg, value);
  if (clear_after) synth.writeFm(2000, 0x01, 0x00);
  synth.renderUntil(1'000'000);
  const std::vector<int16_t> out = synth.takeSamples();
  std::vector<double> left;
  for (size_t i = 0; i < out.size(); i += 2) left.push_back(out[i]);
  return harmonics(left, 0.25);
}

// On a YM3812 the enable bit decides, in either order: set, the waveform
// written before it acts; cleared again, the operator is back to its sine.
// On the YMF262 the bit means nothing.
TEST(CardModels, TheYm3812WaveformEnableDecidesOnEveryCore) {
  for (OplCore core : kCores) {
    const auto sine = heldWaveform(CardModel::Sb2, core, false, false);
    const auto enabled = heldWaveform(CardModel::Sb2, core, true, false);
    const auto cleared = heldWaveform(CardModel::Sb2, core, true, true);
    EXPECT_GT(timbreDistance(sine, enabled), 0.05) << oplCoreName(core);
    EXPECT_LT(timbreDistance(sine, cleared), 0.005) << oplCoreName(core);
    const auto opl3 = heldWaveform(CardModel::Sb16, core, false, false);
    const auto opl3_enabled = heldWaveform(CardModel::Sb16, core, true, true);
    EXPECT_LT(timbreDistance(enabled, opl3), 0.005) << oplCoreName(core);
    EXPECT_LT(timbreDistance(opl3, opl3_enabled), 0.005) << oplCoreName(core);
  }
}

// A script's card event switches while the waveform note sounds: the timbre
// follows the card from the switch on, on every core.
TEST(CardModels, AScriptedCardSwitchHandsTheRegistersOverMidNote) {
  for (OplCore core : kCores) {
    // The waveform note sounds from 1 s to 2 s: sb2 plays it as a sine
    // until the switch at 1.5 s, sb16 as the half sine after.
    const Rendered r = render(CardModel::Sb2, core, "1.5 card sb16\n");
    const Rendered sine = render(CardModel::Sb2, core), half = render(CardModel::Sb16, core);
    constexpr double kBefore = 1.1, kAfter = 1.55, kShortSpan = 0.35;
    EXPECT_LT(timbreDistance(harmonics(r.left, kBefore, kShortSpan), harmonics(sine.left, kBefore, kShortSpan)),
              0.005)
        << oplCoreName(core);
    const auto switched = harmonics(r.left, kAfter, kShortSpan);
    EXPECT_LT(timbreDistance(switched, harmonics(half.left, kAfter, kShortSpan)), 0.005) << oplCoreName(core);
    EXPECT_GT(timbreDistance(switched, harmonics(sine.left, kAfter, kShortSpan)), 0.05) << oplCoreName(core);
  }
}

double rms(const std::vector<double>& s, double from, double to) {
  double sum = 0;
  const size_t first = size_t(from * kSampleRateHz), last = size_t(to * kSampleRateHz);
  for (size_t i = first; i < last; ++i) sum += s[i] * s[i];
  return std::sqrt(sum / double(last - first));
}

// The Sound Blaster 2.0 has no mixer: the program's FM volume write goes
// nowhere and the chip plays as at a mixer's level 15, 2 dB above the level
// 10 the mixers of the others start at. Switched to one, the mixer's level holds
// again; the mixer kept what it was last given.
TEST(CardModels, TheSoundBlaster2HasNoMixer) {
  const Rendered sb2 = render(CardModel::Sb2, OplCore::Nuked), sbpro = render(CardModel::SbPro, OplCore::Nuked);
  auto mixerWrites = [](const Rendered& r) {
    return std::count_if(r.events.events.begin(), r.events.events.end(),
                         [](const CardEvent& e) { return e.device == CardDevice::Mixer; });
  };
  EXPECT_EQ(mixerWrites(sb2), 0);
  EXPECT_GT(mixerWrites(sbpro), 0);
  const double level10 = double(Synth::fmVolumeGain(10)) / double(Synth::fmVolumeGain(15));
  EXPECT_NEAR(rms(sb2.left, 0.2, 0.9) * level10, rms(sbpro.left, 0.2, 0.9), 0.01 * rms(sbpro.left, 0.2, 0.9));

  const Rendered switched = render(CardModel::Sb2, OplCore::Nuked, "0.5 card sbpro\n");
  EXPECT_NEAR(rms(switched.left, 0.2, 0.45), rms(sb2.left, 0.2, 0.45), 1.0);
  EXPECT_NEAR(rms(switched.left, 0.55, 0.9), rms(sbpro.left, 0.55, 0.9), 1.0);
}

// Every card answers the program's probe (it starts and plays); the status
// port's unused bits tell the chips apart, as the usual OPL3 test reads them.
TEST(CardModels, EveryCardAnswersTheProbeAndItsStatusTellsTheChip) {
  for (CardModel card : kCards) {
    ProgramRun run(0.2);
    run.options.card_model = card;
    EXPECT_EQ(run.go(), 0) << cardSpec(card).name;
    const uint8_t status = run.pc().in(0x228);
    EXPECT_EQ(status & 0x06, cardSpec(card).chip == OplChip::Ym3812 ? 0x06 : 0x00) << cardSpec(card).name;
    run.pc().out(0x224, 0x26);  // the mixer's FM volume, at its power-on level
    EXPECT_EQ(run.pc().in(0x225), cardSpec(card).has_mixer ? 0xAA : 0xFF) << cardSpec(card).name;
  }
}

// A VGM or DRO file names the card's chip, so that a player emulates the
// chip that was heard: the YMF262 plays the waveforms, a YM3812 would not.
TEST(CardModels, TheExportsNameTheCardsChip) {
  for (CardModel card : kCards) {
    TempDir dir;
    ProgramRun run(0.3);
    run.options.card_model = card;
    run.options.vgm_path = "out.vgm";
    run.options.dro_path = "out.dro";
    ASSERT_EQ(run.go(), 0);
    std::ifstream vgm_in("out.vgm", std::ios::binary), dro_in("out.dro", std::ios::binary);
    const std::vector<uint8_t> vgm{std::istreambuf_iterator<char>(vgm_in), {}},
        dro{std::istreambuf_iterator<char>(dro_in), {}};
    ASSERT_GT(vgm.size(), 0x80u);
    ASSERT_GT(dro.size(), 0x20u);
    auto le32 = [&](size_t at) { return uint32_t(vgm[at] | vgm[at + 1] << 8 | vgm[at + 2] << 16 | vgm[at + 3] << 24); };
    const bool opl3 = cardSpec(card).chip == OplChip::Ymf262;
    EXPECT_EQ(le32(0x50), opl3 ? 0u : 3579545u) << cardSpec(card).name;
    EXPECT_EQ(le32(0x5C), opl3 ? 14318180u : 0u) << cardSpec(card).name;
    const size_t first = vgm[0x80] == 0x61 ? 0x83 : 0x80;  // after the wait for the first write
    EXPECT_EQ(vgm[first], opl3 ? 0x5E : 0x5A) << cardSpec(card).name;
    EXPECT_EQ(dro[0x14], opl3 ? 2 : 0) << cardSpec(card).name;
  }
}

TEST(CardModels, TheScriptAndTheCommandLineNameTheCards) {
  std::vector<ScriptEvent> events;
  std::string error;
  ASSERT_TRUE(parseScript("1 card sb2\n2 card sbpro # OPL2, a mixer\n3 card sb16\n", events, error)) << error;
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].kind, ScriptEvent::Kind::Card);
  EXPECT_EQ(events[0].card, CardModel::Sb2);
  EXPECT_EQ(events[1].card, CardModel::SbPro);
  EXPECT_EQ(events[2].card, CardModel::Sb16);
  for (const char* line : {"1 card", "1 card sb32", "1 card sb2 sb16", "1 card SB16"})
    EXPECT_FALSE(parseScript(std::string(line) + "\n", events, error)) << line;

  Options o;
  ASSERT_TRUE(parseCommandLine({"--card", "sb2", "--clock=bios"}, o, error)) << error;
  EXPECT_EQ(o.card_model, CardModel::Sb2);
  EXPECT_TRUE(o.bios_clock);
  EXPECT_EQ(machineConfigFor(o).card_model, CardModel::Sb2);
  EXPECT_EQ(machineConfigFor(o).clock, ClockKind::Bios);
  Options defaults;
  ASSERT_TRUE(parseCommandLine({}, defaults, error));
  EXPECT_EQ(defaults.card_model, CardModel::Sb16);
  EXPECT_EQ(machineConfigFor(defaults).clock, ClockKind::Fine);
  for (auto args : std::vector<std::vector<std::string>>{{"--card", "sb32"}, {"--card"}, {"--clock", "rtc"}}) {
    EXPECT_FALSE(parseCommandLine(args, o, error));
    EXPECT_NE(error.find(args[0]), std::string::npos) << error;
  }
  // F11's round.
  EXPECT_EQ(nextCardModel(CardModel::Sb2), CardModel::SbPro);
  EXPECT_EQ(nextCardModel(CardModel::SbPro), CardModel::Sb16);
  EXPECT_EQ(nextCardModel(CardModel::Sb16), CardModel::Sb2);
}

}  // namespace
}  // namespace vorsel::testing
