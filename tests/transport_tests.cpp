// SPDX-License-Identifier: LGPL-2.1-or-later
// Play, Stop, faster and slower: what the buttons do to the song's speed
// and position.
#include <gtest/gtest.h>

#include "playback/scheduler.h"
#include "playback/transport.h"
#include "playback_fixture.h"

namespace vorsel::testing {
namespace {

// Button centres in the bottom bar.
constexpr const char* kStop = "260 460";
constexpr const char* kPlay = "300 460";
constexpr const char* kSlower = "340 460";
constexpr const char* kFaster = "380 460";

// A click: pressed at `at`, held for `hold` seconds, released where pressed
// (or elsewhere).
std::string click(double at, const char* where, double hold = 0.05, const char* release = nullptr) {
  return std::to_string(at) + " mouse " + where + " left\n" + std::to_string(at + hold) + " mouse " +
         (release ? release : where) + "\n";
}

TEST(Transport, FasterStopsAt02AndSlowerAt40000005) {
  Player player({{69}}, kViewVuMeters);
  ChannelState& ch = player.p.song.channels[1];
  std::vector<float> faster;
  for (int i = 0; i < 5; ++i) {
    fasterSong(player.p);
    faster.push_back(ch.tempoFactor);
  }
  EXPECT_FLOAT_EQ(faster[0], 0.8f);
  EXPECT_FLOAT_EQ(faster[1], 0.6f);
  EXPECT_FLOAT_EQ(faster[2], 0.4f);
  EXPECT_FLOAT_EQ(faster[3], 0.2f);
  EXPECT_EQ(faster[4], faster[3]);

  rewindSong(player.p);
  for (int i = 0; i < 15; ++i) slowerSong(player.p);
  EXPECT_EQ(ch.tempoFactor, 4.0000005f);
  EXPECT_GT(ch.tempoFactor, 4.0f);
  slowerSong(player.p);
  EXPECT_EQ(ch.tempoFactor, 4.0000005f);
}

TEST(Transport, ARunningRestIsRescaledByTheNewFactorAlsoAtALimit) {
  struct Case {
    float factor;
    bool faster;
    float remaining;  // of a 1 s rest, afterwards
  };
  for (Case c : {Case{1.0f, true, 0.8f}, {0.2f, true, 0.2f}, {1.0f, false, 1.2f}, {4.0000005f, false, 4.0000005f}}) {
    Player player({{255, 100}, {69}}, kViewVuMeters);
    player.advanceMs(1000);
    const float now = player.m.pc.clockSeconds();
    for (int ch = 1; ch <= 2; ++ch) {
      player.p.song.channels[size_t(ch)].tempoFactor = c.factor;
      player.p.song.channels[size_t(ch)].endTime = now + 1.0f;
    }
    player.p.song.channels[1].restPending = -1;  // channel 1 rests, channel 2 holds a note
    c.faster ? fasterSong(player.p) : slowerSong(player.p);
    EXPECT_NEAR(player.p.song.channels[1].endTime - now, c.remaining, 1e-4) << c.factor << c.faster;
    EXPECT_EQ(player.p.song.channels[2].endTime, now + 1.0f);
  }
}

TEST(Transport, RewindBringsEveryChannelToItsStartAndLeavesTheRestAlone) {
  Player player({{252, 303, 254, 6, 69}, {70}}, kViewVuMeters);
  player.p.Playing = -1;
  for (int t = 0; t < 20; ++t) {
    player.advanceMs(1);
    soundTick(player.p);
  }
  ChannelState& ch = player.p.song.channels[1];
  ch.tempoFactor = 2.2f;
  ch.muted = 1;
  ch.restPending = -1;
  ch.waitOver = 1;
  const float endTime = ch.endTime;
  const size_t mark = player.m.recorder.events.size();
  rewindSong(player.p);
  EXPECT_EQ(ch.position, 1);
  EXPECT_EQ(ch.phase, kPhaseReading);
  EXPECT_EQ(ch.tempoFactor, 1.0f);
  EXPECT_EQ(ch.noteLength, 0.25f);
  EXPECT_EQ(ch.restPending, 0);
  EXPECT_EQ(ch.waitOver, 0);
  EXPECT_EQ(ch.octave, 6);
  EXPECT_EQ(ch.waveform, 3);
  EXPECT_EQ(ch.muted, 1);
  EXPECT_EQ(ch.endTime, endTime);
  EXPECT_EQ(player.p.Playing, -1);
  // Only the key-offs reach the card.
  const auto writes = player.eventsFrom(mark);
  ASSERT_EQ(writes.size(), 10u);
  for (size_t i = 0; i < writes.size(); ++i) {
    EXPECT_EQ(writes[i].reg, 0xB0 + i);
    EXPECT_EQ(writes[i].value, 0);
  }
}

TEST(Transport, ClicksOnFasterAndSlowerChangeTheLengthsOnceEach) {
  // The length code is read again at every restart, so each pass of the
  // song shows the tempo factor of that moment: 0.5 s times the factor.
  struct Case {
    std::string script;
    double length;
  };
  const std::vector<Case> cases = {
      {"", 0.5},
      {click(0.2, kFaster, 0.6), 0.4},  // held for many passes: one step
      {click(0.2, kFaster) + click(0.4, kFaster), 0.3},
      {click(0.2, kSlower), 0.6},
      {click(0.2, kFaster) + click(0.4, kSlower), 0.5},
      {click(0.2, kFaster, 0.05, kSlower), 0.5},  // released over slower: its test sees the release
  };
  for (const Case& c : cases) {
    HeadlessPlay play({{253, 50, 254, 4, 69, 251}}, 2.5, c.script);
    const auto lengths = play.heldLengths(0);
    ASSERT_FALSE(lengths.empty());
    EXPECT_NEAR(lengths.back(), c.length, 0.003) << c.script;
  }
}

TEST(Transport, StopThenPlayRestartsFromTheFirstEntryAtNormalSpeed) {
  // Started from the command line the song has length 0 (no length code);
  // made faster, its rests are shorter. After Stop and Play: notes of 0.25 s
  // and rests at tempo 1.0.
  const std::string script = click(0.1, kFaster) + click(0.2, kFaster) + click(1.0, kStop) + click(1.5, kPlay);
  HeadlessPlay play({{254, 4, 69, 255, 50, 0}}, 3.0, script);
  const auto key_on = play.when(0xA0, 0xB0);
  // Stopped from the release of Stop (1.05 s) to the press on Play.
  EXPECT_EQ(countBetween(key_on, 1.06, 1.5), 0u);
  const auto first = std::find_if(key_on.begin(), key_on.end(), [](double t) { return t >= 1.5; });
  ASSERT_NE(first, key_on.end());
  EXPECT_LT(*first - 1.5, 0.005);  // the first rows again, at once
  const auto lengths = play.heldLengths(0);
  ASSERT_GE(lengths.size(), 3u);
  EXPECT_NEAR(lengths.front(), 0.001, 0.0005);
  EXPECT_NEAR(lengths.back(), 0.25, 0.003);
  // A rest's silence lasts its length and the tick that reads it.
  std::vector<double> before, after;
  for (auto [start, length] : play.silentSpans(0)) {
    if (start > 0.4 && start < 1.0) before.push_back(length);
    if (start > 1.5) after.push_back(length);
  }
  ASSERT_FALSE(before.empty());
  ASSERT_FALSE(after.empty());
  EXPECT_NEAR(before.front(), 0.3, 0.003);  // tempo 0.6
  EXPECT_NEAR(after.front(), 0.5, 0.003);
}

TEST(Transport, StopInTheVuViewLetsTheSongPlayUntilTheRelease) {
  HeadlessPlay play({{253, 1, 254, 4, 69}}, 1.5, click(0.5, kStop, 0.5));
  const auto key_on = play.when(0xA0, 0xB0);
  EXPECT_GT(countBetween(key_on, 0.6, 0.99), 10u);
  EXPECT_EQ(countBetween(key_on, 1.01, 1.5), 0u);
  const auto silence = play.when(0xB9, 0);  // the rewind's; the start-up's come before 0.1 s
  ASSERT_EQ(countBetween(silence, 0.1, 1.5), 1u);
  EXPECT_NEAR(silence.back(), 1.0, 0.003);
}

}  // namespace
}  // namespace vorsel::testing
