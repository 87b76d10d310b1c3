// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The page's audio sink, in the machine's worker: each FM, mixer, beep,
// core-switch and card-switch event goes, with its time stamp, into the
// shared queue that the page's audio worklet reads. There the same RealtimeAudio as the
// window's renders it with the same Synth, at its own sample.
#include "machine/audio_sink.h"

namespace vorsel {

class PageAudio final : public AudioSink {
 public:
  void writeFm(uint64_t time_us, uint8_t reg, uint8_t value) override;
  void writeFmVolume(uint64_t time_us, uint8_t value) override;
  void beep(uint64_t time_us) override;
  void switchCore(uint64_t time_us, OplCore core) override;
  void switchCard(uint64_t time_us, CardModel card) override;
};

// The worklet's event kinds, as audio_worklet.cpp reads them.
enum class PageAudioEvent { Fm = 0, FmVolume = 1, Beep = 2, Core = 3, Card = 4 };

}  // namespace vorsel
