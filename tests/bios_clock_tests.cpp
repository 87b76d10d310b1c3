// SPDX-License-Identifier: LGPL-2.1-or-later
// --clock bios: the program reads the BIOS tick count as seconds, so notes
// and rests start and end on the ticks of the timer chip (1193182 Hz / 65536)
// and last whole ticks, as they did on the original's PC.
#include <gtest/gtest.h>

#include <set>

#include "playback/scheduler.h"
#include "playback/transport.h"
#include "machine/time_base.h"
#include "playback_fixture.h"

namespace vorsel::testing {
namespace {

// The tick clock, modelled apart from the machine: tick k starts at the
// first microsecond at or after k * 65536 / 1193182 s.
uint64_t tickAt(uint64_t time_us) { return uint64_t((unsigned __int128)time_us * 1193182 / 65'536'000'000); }
uint64_t tickStartUs(uint64_t tick) { return uint64_t(((unsigned __int128)tick * 65'536'000'000 + 1193181) / 1193182); }
float tickSeconds(uint64_t tick) { return float(double(tick) * 65536.0 / 1193182.0); }
// The ticks a note read at tick k lasts: the scheduler ends it at the first
// tick whose clock value reaches k's plus the length, in 32-bit reals.
uint64_t modelTicks(uint64_t k, float length) {
  const float end = tickSeconds(k) + length;
  uint64_t m = k;
  while (tickSeconds(m) < end) ++m;
  return m - k;
}

// Lengths of 0.25 s, 0.1 s and 0.07 s (4.55, 1.82 and 1.27 ticks), a rest of
// 0.33 s between, and the end of the song.
const std::vector<int16_t> kTune = {253, 25, 254, 4, 65, 67, 69, 253, 10, 65, 67,
                                    255, 33, 253, 7, 69, 70, 65, 251};

struct Note {
  uint64_t on_us, off_us;
  uint64_t previous_off_us;  // the channel's last key-off before it: a note's end, a rest's end
};

std::vector<Note> playedNotes(bool bios_clock, int pass_rate = 1000) {
  TempDir dir;
  dir.write("SONG.VSL", buildSongFile(songOfColumns({kTune})));
  ProgramRun run(8.0);
  run.options.command_tail = "song.vsl";
  run.options.bios_clock = bios_clock;
  run.options.pass_rate = pass_rate;
  EXPECT_EQ(run.go(), 0);
  std::vector<Note> notes;
  std::optional<Note> sounding;
  uint64_t last_off = 0;
  for (const CardEvent& e : run.recorder.fm()) {
    if (e.reg != 0xB0) continue;
    if (e.value & 0x20) {
      sounding = Note{e.time_us, 0, last_off};
    } else {
      if (sounding) notes.push_back({sounding->on_us, e.time_us, sounding->previous_off_us}), sounding.reset();
      last_off = e.time_us;
    }
  }
  return notes;
}

// How long after the start of its tick a write comes.
uint64_t lateInTick(uint64_t time_us) { return time_us - tickStartUs(tickAt(time_us)); }

TEST(BiosClock, KeyOnsFallOnTickBoundariesAndNotesLastTheTicksTheClockGives) {
  // Each note's length in the tune, eight notes a loop.
  static const float kLengths[] = {0.25f, 0.25f, 0.25f, 0.1f, 0.1f, 0.07f, 0.07f, 0.07f};
  for (int pass_rate : {1000, 250}) {
    const std::vector<Note> notes = playedNotes(true, pass_rate);
    ASSERT_GT(notes.size(), 20u) << pass_rate;  // the song loops
    // A pass adds the bus time of its port accesses to the pass's own:
    // under a millisecond here.
    const uint64_t pass_us = 1'000'000 / uint64_t(pass_rate), bus_us = 1000;
    for (size_t i = 1; i < notes.size(); ++i) {  // the first note starts with the run, at no tick
      const Note& n = notes[i];
      // A key-off comes at the first pass of its tick ...
      EXPECT_LE(lateInTick(n.off_us), pass_us + bus_us) << pass_rate << " note " << i;
      // ... and the next key-on in the same tick, once the entries between
      // are read, one a pass (at most four: end, length, octave, note).
      EXPECT_EQ(tickAt(n.on_us), tickAt(n.previous_off_us)) << pass_rate << " note " << i;
      EXPECT_LE(lateInTick(n.on_us), 5 * pass_us + bus_us) << pass_rate << " note " << i;
      // The length is whole ticks, give or take those passes ...
      const uint64_t k = tickAt(n.on_us), ticks = tickAt(n.off_us) - k;
      const double whole_us = double(ticks) * 65536.0 / 1193182.0 * 1e6;
      EXPECT_NEAR(double(n.off_us - n.on_us), whole_us, double(5 * pass_us + bus_us)) << pass_rate << " note " << i;
      // ... and exactly the ticks the model gives for the note's length.
      EXPECT_EQ(ticks, modelTicks(k, kLengths[i % 8])) << pass_rate << " note " << i;
    }
  }
}

// The fine clock, for contrast: the same tune's key-ons fall anywhere in a
// tick, and the lengths are the song's to the pass.
TEST(BiosClock, TheFineClockKeepsItsOwnTiming) {
  const std::vector<Note> notes = playedNotes(false);
  ASSERT_GT(notes.size(), 20u);
  size_t off_tick = 0;
  for (size_t i = 1; i < notes.size(); ++i) off_tick += lateInTick(notes[i].on_us) > 5000;
  EXPECT_GT(off_tick, notes.size() / 2);
  EXPECT_NEAR(double(notes[8].off_us - notes[8].on_us), 250'000.0, 2000.0);
}

// The tick count goes on past 24 hours of running, where the BIOS's would
// wrap to 0 at midnight: the scheduler's waits, absolute clock values, end
// on either clock.
TEST(BiosClock, TheTickCountDoesNotWrapAtMidnight) {
  MachineConfig config;
  config.clock = ClockKind::Bios;
  SteppedMachine m(config);
  const uint64_t midnight_ms = 86'400'000;
  m.host.passes = midnight_ms - 500;
  float last = m.pc.clockSeconds();
  std::set<float> steps;
  for (int ms = 0; ms < 1000; ++ms) {
    ++m.host.passes;
    const float now = m.pc.clockSeconds();
    ASSERT_GE(now, last) << ms;
    if (now != last) steps.insert(now - last);
    last = now;
    EXPECT_EQ(now, tickSeconds(tickAt(m.host.now_us()))) << ms;
  }
  EXPECT_GT(last, 86400.0f);
  // One tick a step, to the 32-bit real's resolution there (1/128 s).
  for (float step : steps) EXPECT_NEAR(step, 65536.0 / 1193182.0, 1.0 / 128);
}

// The midnight rule: a note's and a rest's ends are absolute clock values,
// so a wait that spans midnight must still end, at its length. Neither clock
// wraps; the 32-bit real's resolution there (1/128 s) and the ticks are all
// that a length loses.
TEST(BiosClock, ANoteAndARestAcrossMidnightEndAtTheirLengthsOnEitherClock) {
  constexpr uint64_t kMidnightUs = 86'400'000'000;
  for (ClockKind clock : {ClockKind::Fine, ClockKind::Bios}) {
    SCOPED_TRACE(clock == ClockKind::Bios ? "bios" : "fine");
    MachineConfig config;
    config.clock = clock;
    // A note of 0.5 s, a rest of 1 s, a note; the first note starts 0.2 s
    // before midnight, the rest 0.3 s after it.
    UnheardAudio silent;  // a Synth would render the day before midnight first
    Player player(kViewVuMeters, songOfColumns({{253, 50, 254, 4, 69, 255, 100, 70, 251}}), config, silent);
    player.m.host.offset_us = kMidnightUs - 200'000 - player.m.host.now_us();
    rewindSong(player.p);
    std::vector<uint64_t> key_on, key_off;
    for (int ms = 0; ms < 3000 && key_on.size() < 2; ++ms) {
      const size_t mark = player.m.recorder.events.size();
      player.advanceMs(1);
      soundTick(player.p);
      for (const CardEvent& e : player.eventsFrom(mark))
        if (e.reg == 0xB0 && (e.value & 0x20)) key_on.push_back(e.time_us);
        else if (e.reg == 0xB0 && !key_on.empty()) key_off.push_back(e.time_us);
    }
    ASSERT_EQ(key_on.size(), 2u);
    ASSERT_GE(key_off.size(), 2u);
    EXPECT_LT(key_on[0], kMidnightUs);
    EXPECT_GT(key_off[0], kMidnightUs);
    const double slack_ms = clock == ClockKind::Bios ? 56.0 : 9.0;
    EXPECT_NEAR(double(key_off[0] - key_on[0]) / 1000.0, 500.0, slack_ms);
    EXPECT_NEAR(double(key_off[1] - key_off[0]) / 1000.0, 1000.0, slack_ms);
  }
}

TEST(BiosClock, TheMachineCountsTicksOfTheTimerChip) {
  EXPECT_EQ(biosTicksAt(0), 0u);
  EXPECT_EQ(biosTicksAt(54924), 0u);  // 65536 / 1193182 s = 54925.4 us
  EXPECT_EQ(biosTicksAt(54925), 0u);
  EXPECT_EQ(biosTicksAt(54926), 1u);
  EXPECT_EQ(biosTicksAt(3'600'000'000), 65543u);  // 18.2 a second
  EXPECT_EQ(biosTicksAt(86'400'000'000), 1573042u);  // no wrap at 0x1800B0
  for (uint64_t t : {uint64_t(123456789), uint64_t(987654321012), uint64_t(1) << 50})
    EXPECT_EQ(biosTicksAt(t), tickAt(t)) << t;
}

}  // namespace
}  // namespace vorsel::testing
