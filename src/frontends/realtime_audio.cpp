// SPDX-License-Identifier: LGPL-2.1-or-later
#include "frontends/realtime_audio.h"

#include <algorithm>

namespace vorsel {
namespace {

// The first synth time at or after the start of frame f.
constexpr uint64_t synthTimeOfFrame(uint64_t frame) {
  return (frame * kMicrosecondsPerSecond + kSampleRateHz - 1) / kSampleRateHz;
}

}  // namespace

RealtimeAudio::RealtimeAudio(OplCore core, int buffer_frames, uint64_t latency_us, CardModel card)
    : latency_us_(latency_us),
      // Past its slot by more than the latency and one more buffer, a pull has
      // let the device play out everything it was given.
      stall_us_(double(latency_us) + double(buffer_frames) * 1e6 / kSampleRateHz),
      synth_(core, card) {
  synth_.reserveFrames(size_t(buffer_frames));
  // Nobody can tell Nuked's resting output from zeros; the audio thread
  // then sleeps through the silence instead of synthesizing it.
  synth_.setSkipSilence(true);
}

RealtimeAudio::~RealtimeAudio() = default;

void RealtimeAudio::writeFm(uint64_t time_us, uint8_t reg, uint8_t value) { queue({time_us, Kind::Fm, reg, value}); }

void RealtimeAudio::writeFmVolume(uint64_t time_us, uint8_t value) { queue({time_us, Kind::FmVolume, 0, value}); }

void RealtimeAudio::beep(uint64_t time_us) { queue({time_us, Kind::Beep, 0, 0}); }

void RealtimeAudio::switchCore(uint64_t time_us, OplCore core) { queue({time_us, Kind::Core, 0, uint8_t(core)}); }

void RealtimeAudio::switchCard(uint64_t time_us, CardModel card) { queue({time_us, Kind::Card, 0, uint8_t(card)}); }

void RealtimeAudio::queue(const Event& event) {
  if (!queue_.push(event)) ++dropped_events_;
}

void RealtimeAudio::updateOffset(uint64_t now_us, uint64_t first_frame) {
  const double measured = double(now_us) - double(first_frame) * 1e6 / kSampleRateHz;
  const bool stalled = started_ && measured - offset_us_ > stall_us_;
  if (stalled) underruns_.fetch_add(1, std::memory_order_relaxed);
  if (!started_ || stalled) {
    // The mapping starts afresh from this pull.
    recent_.fill(measured);
  } else {
    recent_[recent_next_] = measured;
    recent_next_ = (recent_next_ + 1) % kRecentPulls;
  }
  offset_us_ = *std::min_element(recent_.begin(), recent_.end());
}

void RealtimeAudio::render(int16_t* stereo, int frames, uint64_t now_us) {
  const uint64_t first_frame = synth_.framesRendered();
  const uint64_t underruns_before = underruns();
  updateOffset(now_us, first_frame);

  const uint64_t end_frame = first_frame + uint64_t(frames);
  const uint64_t end_time = synthTimeOfFrame(end_frame);
  const uint64_t first_time = synthTimeOfFrame(first_frame);
  uint64_t late = 0;
  while (const Event* e = queue_.front()) {
    const double at = double(e->time_us) + double(latency_us_) - offset_us_;
    const uint64_t time = at <= 0 ? 0 : uint64_t(at);
    if (time >= end_time) break;
    // Events of the start-up, queued before the first pull, are not late.
    if (time < first_time && started_) ++late;
    switch (e->kind) {
      case Kind::Fm: synth_.writeFm(time, e->reg, e->value); break;
      case Kind::FmVolume: synth_.writeFmVolume(time, e->value); break;
      case Kind::Beep: synth_.beep(time); break;
      case Kind::Core: synth_.switchCore(time, OplCore(e->value)); break;
      case Kind::Card: synth_.switchCard(time, CardModel(e->value)); break;
    }
    queue_.pop();
  }
  synth_.renderUntil(end_time);
  const size_t taken = synth_.takeSamples(stereo, size_t(frames));
  std::fill(stereo + 2 * taken, stereo + 2 * size_t(frames), int16_t(0));

  if (late) {
    late_events_.fetch_add(late, std::memory_order_relaxed);
    if (underruns() == underruns_before) underruns_.fetch_add(1, std::memory_order_relaxed);
  }
  started_ = true;
}

}  // namespace vorsel
