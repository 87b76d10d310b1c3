// SPDX-License-Identifier: LGPL-2.1-or-later
// The audio worklet's module: RealtimeAudio, the window's real-time sink,
// with the same Synth and OPL cores, driven from page/vorsel-audio.js. The
// worklet queues the events the machine's worker put in the shared queue,
// then renders each 128-frame quantum at the page clock's time of its pull.
#include <cstdint>
#include <memory>
#include <vector>

#include "frontends/realtime_audio.h"
#include "frontends/web/page_audio.h"

namespace {

std::unique_ptr<vorsel::RealtimeAudio> audio;
std::vector<int16_t> output;

}  // namespace

extern "C" {

// buffer_frames: the frames the browser pulls at once (its quantum times the
// quanta it renders back to back); latency_us as RealtimeAudio takes it.
void vorsel_audio_start(int core, int card, int buffer_frames, double latency_us) {
  audio = std::make_unique<vorsel::RealtimeAudio>(vorsel::OplCore(core), buffer_frames, uint64_t(latency_us),
                                                  vorsel::CardModel(card));
}

void vorsel_audio_event(double time_us, int kind, int reg, int value) {
  const uint64_t t = uint64_t(time_us);
  switch (vorsel::PageAudioEvent(kind)) {
    case vorsel::PageAudioEvent::Fm: audio->writeFm(t, uint8_t(reg), uint8_t(value)); break;
    case vorsel::PageAudioEvent::FmVolume: audio->writeFmVolume(t, uint8_t(value)); break;
    case vorsel::PageAudioEvent::Beep: audio->beep(t); break;
    case vorsel::PageAudioEvent::Core: audio->switchCore(t, vorsel::OplCore(value)); break;
    case vorsel::PageAudioEvent::Card: audio->switchCard(t, vorsel::CardModel(value)); break;
  }
}

// The next frames, interleaved stereo, for a pull at machine time now_us.
const int16_t* vorsel_audio_render(int frames, double now_us) {
  output.resize(2 * size_t(frames));
  audio->render(output.data(), frames, uint64_t(now_us > 0 ? now_us : 0));
  return output.data();
}

double vorsel_audio_underruns() { return double(audio->underruns()); }
double vorsel_audio_late_events() { return double(audio->lateEvents()); }
double vorsel_audio_dropped_events() { return double(audio->droppedEvents()); }

}
