// SPDX-License-Identifier: LGPL-2.1-or-later
// The window's audio path: events stamped on the machine's thread sound on
// the device's sample clock, each at its own sample, a fixed latency later.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "frontends/realtime_audio.h"
#include "machine/synth.h"

namespace vorsel::testing {
namespace {

// 441 frames are exactly 10 ms, so pull times are whole microseconds.
constexpr int kPullFrames = 441;
constexpr uint64_t kPullUs = 10'000;
constexpr uint64_t kLatencyUs = 15'000;
constexpr uint64_t kFirstPullUs = 250'000;  // the device started a while after the machine

constexpr uint8_t kNote[][2] = {{0x20, 0x01}, {0x23, 0x01}, {0x40, 0x10}, {0x43, 0x00}, {0x60, 0xF0},
                                {0x63, 0xF0}, {0x80, 0x77}, {0x83, 0x77}, {0xA0, 0x98}, {0xB0, 0x31}};

struct Stamped {
  uint64_t time_us;
  enum { Fm, Volume, Beep } kind;
  uint8_t reg = 0, value = 0;
};

void send(AudioSink& sink, const Stamped& e, uint64_t shift_us = 0) {
  const uint64_t t = e.time_us + shift_us;
  switch (e.kind) {
    case Stamped::Fm: sink.writeFm(t, e.reg, e.value); break;
    case Stamped::Volume: sink.writeFmVolume(t, e.value); break;
    case Stamped::Beep: sink.beep(t); break;
  }
}

// A device pulling `pulls` buffers; pull k at machine time pull_time(k). The
// events are handed over, as the machine's thread would, before the first
// pull that comes after their stamp.
template <typename PullTime>
std::vector<int16_t> play(RealtimeAudio& audio, const std::vector<Stamped>& events, int pulls, PullTime pull_time) {
  std::vector<int16_t> out(size_t(pulls) * kPullFrames * 2);
  size_t next = 0;
  for (int k = 0; k < pulls; ++k) {
    const uint64_t now = pull_time(k);
    while (next < events.size() && events[next].time_us <= now) send(audio, events[next++]);
    audio.render(out.data() + size_t(k) * kPullFrames * 2, kPullFrames, now);
  }
  return out;
}

std::vector<Stamped> aNoteWithVolumeAndBeep() {
  std::vector<Stamped> events;
  for (const auto& w : kNote) events.push_back({300'123, Stamped::Fm, w[0], w[1]});
  events.push_back({402'345, Stamped::Volume, 0, 0xF7});
  events.push_back({455'555, Stamped::Beep});
  events.push_back({600'001, Stamped::Fm, 0xB0, 0x11});  // key off
  return events;
}

TEST(RealtimeAudio, GivenStampedWrites_WhenTheDevicePullsOnTime_ThenEachSoundsAtItsOwnSampleOneLatencyLater) {
  RealtimeAudio audio(OplCore::Nuked, kPullFrames, kLatencyUs);
  const std::vector<Stamped> events = aNoteWithVolumeAndBeep();
  const int pulls = 60;
  const std::vector<int16_t> out =
      play(audio, events, pulls, [](int k) { return kFirstPullUs + uint64_t(k) * kPullUs; });

  // Device frame 0 was pulled at kFirstPullUs, so a stamp t sounds at synth
  // time t + latency - kFirstPullUs: the same as a synth given those times.
  // The audio thread skips the chip's silence, so the reference does too.
  Synth reference(OplCore::Nuked);
  reference.setSkipSilence(true);
  for (const Stamped& e : events) send(reference, e, kLatencyUs - kFirstPullUs);
  reference.renderUntil(uint64_t(pulls) * kPullUs);
  const std::vector<int16_t> expected = reference.takeSamples();

  ASSERT_EQ(out.size(), expected.size());
  EXPECT_TRUE(out == expected);
  const size_t key_on = (300'123 + kLatencyUs - kFirstPullUs) * 44100 / 1'000'000;
  EXPECT_TRUE(std::all_of(out.begin(), out.begin() + 2 * long(key_on), [](int16_t s) { return s == 0; }));
  EXPECT_EQ(audio.underruns(), 0u);
  EXPECT_EQ(audio.lateEvents(), 0u);
}

TEST(RealtimeAudio, GivenPullsThatComeLateByUpToABuffer_WhenPlayed_ThenNothingIsLateAndTheOutputIsUnchanged) {
  RealtimeAudio steady(OplCore::Nuked, kPullFrames, kLatencyUs), jittery(OplCore::Nuked, kPullFrames, kLatencyUs);
  const std::vector<Stamped> events = aNoteWithVolumeAndBeep();
  const auto on_time = [](int k) { return kFirstPullUs + uint64_t(k) * kPullUs; };
  // The scheduler delays some pulls by up to 9 ms; none comes early.
  const auto late = [&](int k) { return on_time(k) + (k % 3 == 1 ? 9'000 : k % 3 == 2 ? 2'500 : 0); };
  const std::vector<int16_t> a = play(steady, events, 60, on_time);
  const std::vector<int16_t> b = play(jittery, events, 60, late);
  EXPECT_TRUE(a == b);
  EXPECT_EQ(jittery.underruns(), 0u);
  EXPECT_EQ(jittery.lateEvents(), 0u);
}

TEST(RealtimeAudio, GivenAPullFarBehindItsSlot_WhenPlayed_ThenOneUnderrunIsCountedAndTheNoteStillSounds) {
  RealtimeAudio audio(OplCore::Nuked, kPullFrames, kLatencyUs);
  std::vector<Stamped> events;
  for (const auto& w : kNote) events.push_back({kFirstPullUs + 205'000, Stamped::Fm, w[0], w[1]});
  // The device thread stalls for 200 ms after its tenth pull, while the
  // machine goes on writing.
  const auto stalled = [](int k) { return kFirstPullUs + uint64_t(k) * kPullUs + (k >= 10 ? 200'000 : 0); };
  const std::vector<int16_t> out = play(audio, events, 40, stalled);

  EXPECT_EQ(audio.underruns(), 1u);
  EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](int16_t s) { return s != 0; }));
}

TEST(RealtimeAudio, GivenAWriteQueuedAfterItsSampleWasRendered_WhenPulled_ThenItSoundsAtOnceAndCountsAsLate) {
  RealtimeAudio audio(OplCore::Nuked, kPullFrames, kLatencyUs);
  std::vector<int16_t> out(2 * kPullFrames);
  for (int k = 0; k < 5; ++k) audio.render(out.data(), kPullFrames, kFirstPullUs + uint64_t(k) * kPullUs);
  // Stamped 30 ms before the last pull: its sample (15 ms behind) is gone.
  for (const auto& w : kNote) audio.writeFm(kFirstPullUs + 10'000, w[0], w[1]);
  audio.render(out.data(), kPullFrames, kFirstPullUs + 5 * kPullUs);

  EXPECT_EQ(audio.underruns(), 1u);
  EXPECT_EQ(audio.lateEvents(), 10u);
  EXPECT_FALSE(std::all_of(out.begin(), out.begin() + 20, [](int16_t s) { return s == 0; }));
}

TEST(RealtimeAudio, GivenADeviceClockOnePercentSlow_WhenPlayedForAMinute_ThenNoUnderrunAndTheLatencyStaysBounded) {
  RealtimeAudio audio(OplCore::Nuked, kPullFrames, kLatencyUs);
  // Each pull comes 1% later than the frames say: 10.1 ms apart.
  const auto slow = [](int k) { return kFirstPullUs + uint64_t(k) * 10'100; };
  std::vector<int16_t> out(2 * kPullFrames);
  const int pulls = 6000;
  const uint64_t key_on_us = slow(pulls - 20) + 3'000;
  for (int k = 0; k < pulls; ++k) {
    if (k == pulls - 19)
      for (const auto& w : kNote) audio.writeFm(key_on_us, w[0], w[1]);
    audio.render(out.data(), kPullFrames, slow(k));
    if (k >= pulls - 19 && std::any_of(out.begin(), out.end(), [](int16_t s) { return s != 0; })) {
      // The pull holding the key-on's first sound: at most the latency and
      // one buffer after the key-on, plus the lag behind the drift (1% of
      // the 64 pulls the offset is measured over).
      EXPECT_LE(slow(k) - key_on_us, kLatencyUs + kPullUs + 6'500);
      break;
    }
  }
  EXPECT_EQ(audio.underruns(), 0u);
  EXPECT_EQ(audio.lateEvents(), 0u);
}

TEST(RealtimeAudio, GivenADeviceThatStoppedPulling_WhenTheQueueFills_ThenFurtherWritesAreDroppedAndCounted) {
  RealtimeAudio audio(OplCore::Nuked, kPullFrames, kLatencyUs);
  for (size_t i = 0; i < RealtimeAudio::kQueueCapacity + 3; ++i) audio.writeFm(i, 0xA0, uint8_t(i));
  EXPECT_EQ(audio.droppedEvents(), 3u);
}

TEST(RealtimeAudio, GivenTheDefaultBuffer_ThenTheLatencyCoversOneBufferAndStaysUnder20ms) {
  const uint64_t latency = RealtimeAudio::latencyFor(RealtimeAudio::kBufferFrames);
  EXPECT_GT(latency, uint64_t(RealtimeAudio::kBufferFrames) * 1'000'000 / 44'100);
  EXPECT_LT(latency, 20'000u);
}

}  // namespace
}  // namespace vorsel::testing
