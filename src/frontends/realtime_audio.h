// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The real-time audio sink of the window and the web page. The machine's
// thread stamps every FM, mixer and beep event with its clock time and queues
// it; the audio thread (the device's, or the page's audio worklet)
// owns a Synth and, at each pull, applies every due event at its own sample
// position behind a fixed latency, so that writes are never batched to a
// buffer edge.
//
// Time bases:
//   machine time  us since the machine started (the window's real clock)
//   device frame  the frames the device has pulled, counted from 0
//   synth time    device frames as microseconds: frame f at f * 1e6 / rate
// The device pulls frame f at machine time offset + f * 1e6 / rate, give or
// take the scheduler. A pull can come late but never early, so the offset is
// the earliest that the recent pulls measure: steady under the scheduler's
// jitter, and following a device clock that drifts from the machine's.
// An event stamped t is applied at synth time t + latency - offset. The
// latency must cover one device buffer: a pull renders one buffer ahead, and
// all events up to the pull's own time must be queued by then.
#include <array>
#include <atomic>
#include <cstdint>

#include "machine/audio_sink.h"
#include "frontends/event_ring.h"
#include "machine/synth.h"

namespace vorsel {

class RealtimeAudio final : public AudioSink {
 public:
  // The device buffer we ask for: 512 frames, 11.6 ms.
  static constexpr int kBufferFrames = 512;
  // One buffer plus 3.4 ms for the machine's thread between stamping an event
  // and queueing it (the window adds a margin for a late wake-up,
  // WindowHost::kLateWakeUpUs): key-on to sound is that plus the device's
  // own buffering (one more buffer on ALSA and PulseAudio), about 31 ms.
  static constexpr uint64_t latencyFor(int buffer_frames) {
    return uint64_t(buffer_frames) * kMicrosecondsPerSecond / kSampleRateHz + 3'400;
  }
  static constexpr size_t kQueueCapacity = 16384;

  // buffer_frames: the frames the device usually pulls at once.
  RealtimeAudio(OplCore core, int buffer_frames, uint64_t latency_us, CardModel card = kDefaultCard);
  ~RealtimeAudio() override;

  // The machine's thread.
  void writeFm(uint64_t time_us, uint8_t reg, uint8_t value) override;
  void writeFmVolume(uint64_t time_us, uint8_t value) override;
  void beep(uint64_t time_us) override;
  void switchCore(uint64_t time_us, OplCore core) override;
  void switchCard(uint64_t time_us, CardModel card) override;

  // The device's thread: the next `frames` frames, interleaved stereo, for a
  // pull made at machine time now_us. Allocates nothing but the new core of
  // a core switch.
  void render(int16_t* stereo, int frames, uint64_t now_us);

  uint64_t latency_us() const { return latency_us_; }
  // Pulls that came too late: events were already behind the render
  // position, or the pull came so long after its slot that the device must
  // have run dry (the mapping is then measured afresh).
  uint64_t underruns() const { return underruns_.load(std::memory_order_relaxed); }
  // Events that sounded later than their sample, at the start of a pull.
  uint64_t lateEvents() const { return late_events_.load(std::memory_order_relaxed); }
  // Events lost because the device stopped pulling and the queue filled up.
  uint64_t droppedEvents() const { return dropped_events_; }

 private:
  enum class Kind : uint8_t { Fm, FmVolume, Beep, Core, Card };
  struct Event {
    uint64_t time_us;
    Kind kind;
    uint8_t reg, value;
  };
  void queue(const Event& event);
  void updateOffset(uint64_t now_us, uint64_t first_frame);

  const uint64_t latency_us_;
  const double stall_us_;
  EventRing<Event> queue_{kQueueCapacity};
  uint64_t dropped_events_ = 0;  // the machine's thread only
  // The device's thread only.
  Synth synth_;
  bool started_ = false;
  double offset_us_ = 0;
  // What the recent pulls measured, the newest at recent_next_.
  static constexpr size_t kRecentPulls = 64;
  std::array<double, kRecentPulls> recent_{};
  size_t recent_next_ = 0;
  std::atomic<uint64_t> underruns_{0}, late_events_{0};
};

}  // namespace vorsel
