// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The audio output of the machine: one OPL emulator core from libadplug,
// playing the FM chip of a card model (sound_cards.h), followed by the
// mixer's FM volume, plus the console beep.
//
// Time base: machine time in microseconds. A write stamped t takes effect at
// output sample floor(t * sample_rate_hz / 1e6): everything before that
// sample is rendered with the chip state before the write. Writes are never
// batched to a buffer edge.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "machine/audio_sink.h"
#include "machine/time_base.h"

namespace vorsel {

// The OPL cores come from one table in synth.cpp (nuked, ym3812, dosbox).
// Parses a core's name; false for anything else.
bool parseOplCore(const std::string& name, OplCore& core);
const char* oplCoreName(OplCore core);
// The next in the table, then the first again: F12's order.
OplCore nextOplCore(OplCore core);
// "nuked, ym3812 or dosbox", for messages.
const char* oplCoreChoices();
// Every core, in the table's order: the web page's list.
std::vector<OplCore> oplCores();

class OplEmulator;  // one OPL core's emulator (opl_emulators.h)

class Synth final : public AudioSink {
 public:
  // Mixer register 0x26 at power-on: level 10 on both sides, the level the
  // program's volume knob shows at start-up.
  static constexpr uint8_t kPowerOnFmVolume = 0xAA;

  // rate_hz: the output's frames a second; the cores render at it natively.
  explicit Synth(OplCore core, CardModel card = kDefaultCard, int rate_hz = kSampleRateHz);
  ~Synth() override;
  Synth(const Synth&) = delete;
  Synth& operator=(const Synth&) = delete;

  OplCore oplCore() const { return opl_core_; }
  CardModel card() const { return card_; }
  int rateHz() const { return rate_hz_; }

  // Each renders up to the event's sample, then applies it.
  void writeFm(uint64_t time_us, uint8_t reg, uint8_t value) override;
  // Mixer register 0x26: bits 7-4 left level, bits 3-0 right level.
  void writeFmVolume(uint64_t time_us, uint8_t value) override;
  // An 800 Hz square wave of 250 ms starting at time_us, of this amplitude
  // (-18.3 dBFS): below the peaks of every bundled song at the power-on FM
  // volume.
  void beep(uint64_t time_us) override;
  static constexpr int kBeepAmplitude = 4000;
  // Renders up to the switch's sample with the old core, then starts the new
  // one and gives it every register as last written (the timers' excepted),
  // the key-on registers last, so that a held note sounds on at once.
  void switchCore(uint64_t time_us, OplCore core) override;
  // Renders up to the switch's sample, then gives the core the registers as
  // the new card's chip takes them, and the new card's FM level.
  void switchCard(uint64_t time_us, CardModel card) override;

  // Renders every sample before floor(time_us * rate / 1e6) and appends
  // them, interleaved left/right, to the pending output.
  void renderUntil(uint64_t time_us);
  // Hands over the pending output (interleaved stereo, 16-bit) and clears it.
  std::vector<int16_t> takeSamples();
  // The same into the caller's buffer, which is cleared first: the two
  // buffers trade places, so that neither grows again after the first drains.
  void takeSamples(std::vector<int16_t>& into);
  // For a device callback, which must not allocate: reserve room for the
  // frames of one buffer once, then move the pending output into the
  // device's buffer (at most max_frames frames; returns the frames moved).
  void reserveFrames(size_t frames) { pending_.reserve(2 * frames); }
  size_t takeSamples(int16_t* stereo, size_t max_frames);
  uint64_t framesRendered() const { return frames_rendered_; }

  // A copy of the whole synthesizer as it stands (the core's state, the
  // pending output, the beep, the gains), which renders on bit for bit as
  // this one would: for a player that seeks. Null when the core's state
  // cannot be copied (every core of kOplCores can).
  std::unique_ptr<Synth> snapshot() const;
  // The registers as last written (the card's view, before its chip's).
  const std::array<uint8_t, 256>& registers() const { return registers_; }

  // While the chip is provably silent (every operator's envelope off and no
  // key on), put out zeros instead of running the emulator: for a real-time
  // output, where the chip's silence costs nothing then. Only the cores
  // whose state we can read (nuked) skip; the others always run. The output
  // then differs from the emulator's own (Nuked's silence is not exactly
  // 0), so the headless captures never use it. Default: off.
  void setSkipSilence(bool skip) { skip_silence_ = skip; }
  uint64_t skippedFrames() const { return skipped_frames_; }

  // Only the chip channels whose bits are set (bit q: channel q, 0 to 8)
  // reach the output; the others contribute nothing at all, for the stems.
  // Nuked's channels are masked at its mixer, where even a silent channel
  // adds its -1 of the negative half-wave; MAME's and DOSBox's cores put out
  // exactly 0 for a channel never keyed on, so theirs lose the key-on bit.
  // All other writes act as ever. Default: every channel.
  void setAudibleChannels(uint16_t mask);

  // Gain of one mixer nibble, from the chip's full scale to the output's.
  // Level 0 is silent; the power-on level 10 is -3 dB, where the bundled
  // songs play at about -18 LUFS (EBU R128 integrated loudness); each step
  // above it adds 0.4 dB, so that at 15 (-1 dB) even nine channels at full
  // level, which fill the chip's own range, stay below full scale; each step
  // below it takes 2 dB off (level 1: -21 dB).
  static float fmVolumeGain(int level);
  static constexpr double kPowerOnLevelDb = -3.0, kStepDbAbovePowerOn = 0.4, kStepDbBelowPowerOn = 2.0;

  // A gain on the whole output, FM and beep, in dB (0 unless set): the
  // headless exports' --gain.
  void setOutputGainDb(double db);

 private:
  Synth(const Synth& other, std::unique_ptr<OplEmulator> emulator);
  OplCore opl_core_;
  int rate_hz_;
  std::unique_ptr<OplEmulator> emulator_;  // the core of opl_core_
  bool emulator_masks_ = false;            // it masks the inaudible channels itself
  std::vector<int16_t> pending_;
  uint64_t frames_rendered_ = 0;
  float gain_left_, gain_right_;
  float output_gain_ = 1.0f;
  uint64_t beep_start_frame_ = 0, beep_end_frame_ = 0;
  // Gives the core register reg as the card's chip takes it.
  void writeChip(uint8_t reg);
  void applyFmVolume();
  CardModel card_;
  uint8_t fm_volume_ = kPowerOnFmVolume;  // mixer register 0x26 as last written
  void renderChunk(int16_t* out, int frames, float scale_left, float scale_right);
  bool skip_silence_ = false;
  uint64_t skipped_frames_ = 0;

  static constexpr uint16_t kAllChannels = 0x1FF;
  uint16_t audible_ = kAllChannels;
  std::array<uint8_t, 256> registers_{};  // as last written, for a core switch
};

}  // namespace vorsel
