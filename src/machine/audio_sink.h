// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// Where the card's output goes: the completed FM and mixer writes and the
// console beep, each stamped with the machine time at which it happened.
// The headless runner's sink is a Synth rendered on the virtual clock; the
// window's is RealtimeAudio, which hands the events to the audio device's
// thread.
#include <cstdint>

#include "machine/sound_cards.h"

namespace vorsel {

enum class OplCore { Nuked, Ym3812, Dosbox };

class AudioSink {
 public:
  virtual ~AudioSink() = default;
  // Our responsibility is to sound each event at the output sample of its
  // time stamp (machine time in microseconds), in the order received, never
  // batched to a buffer edge. Called on the machine's thread only.
  virtual void writeFm(uint64_t time_us, uint8_t reg, uint8_t value) = 0;
  // Mixer register 0x26: bits 7-4 left level, bits 3-0 right level.
  virtual void writeFmVolume(uint64_t time_us, uint8_t value) = 0;
  // An 800 Hz square wave of 250 ms starting at time_us.
  virtual void beep(uint64_t time_us) = 0;
  // From time_us on, the sound comes from another OPL emulator core, which
  // takes over the chip's registers as they stand: no gap, no restart.
  virtual void switchCore(uint64_t time_us, OplCore core) = 0;
  // From time_us on, the chip is that of another card model: the same
  // registers, taken as that chip takes them (sound_cards.h); a card without
  // a mixer plays at full level.
  virtual void switchCard(uint64_t time_us, CardModel card) = 0;
};

// A sink that sounds nothing: for a run whose mix nobody hears, or a
// machine whose clock starts a day on (a Synth would first render the day).
class UnheardAudio final : public AudioSink {
 public:
  void writeFm(uint64_t, uint8_t, uint8_t) override {}
  void writeFmVolume(uint64_t, uint8_t) override {}
  void beep(uint64_t) override {}
  void switchCore(uint64_t, OplCore) override {}
  void switchCard(uint64_t, CardModel) override {}
};

}  // namespace vorsel
