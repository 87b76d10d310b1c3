#pragma once
// Where the card's output goes: the completed FM and mixer writes and the
// console beep, each stamped with the machine time at which it happened.
// The headless runner's sink is a Synth rendered on the virtual clock; the
// window's is RealtimeAudio, which hands the events to the audio device's
// thread.
#include <cstdint>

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
};

}  // namespace vorsel
