// SPDX-License-Identifier: LGPL-2.1-or-later
// The sound card on the port bus: the detection probe, the timers and status,
// the mixer, and what it reports to an observer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <ostream>
#include <tuple>
#include <vector>

#include "machine/card_events.h"
#include "machine/port_bus.h"
#include "machine/sound_card.h"
#include "machine/synth.h"
#include "synth_fixture.h"

namespace vorsel {
namespace {

// Tests with a fixed base count their ports from here: +8 takes the FM register number and reads
// back the status, +9 takes the FM value, +4 selects a mixer register and +5 holds its value.
constexpr uint16_t kBase = 0x220;

// The program's register write: address, 6 status reads, data, 34 data-port
// reads, as it paces the chip.
void writeReg(PortBus& bus, uint16_t base, uint8_t reg, uint8_t value) {
  bus.out(base + 8, reg);
  for (int i = 0; i < 6; ++i) bus.in(base + 8);
  bus.out(base + 9, value);
  // At 1 us of bus time per access the whole write takes 1 + 6 + 1 + 34 = 42 us.
  for (int i = 0; i < 34; ++i) bus.in(base + 9);
}

// The program's detection probe, step for step.
bool probeCard(PortBus& bus, uint16_t base) {
  // 0x60 masks both timers with their start bits clear and 0x80 resets their flags, so s1 should
  // show no flag bits.
  writeReg(bus, base, 4, 0x60);
  writeReg(bus, base, 4, 0x80);
  const uint8_t s1 = bus.in(base + 8);
  writeReg(bus, base, 2, 0xFF);
  writeReg(bus, base, 4, 0x21);
  // Timer 1 counts from 0xFF and overflows 80 us after its start. The 34 pacing reads and these
  // 131 make 165 us, so its flag is up when s2 is read.
  for (int i = 0; i < 131; ++i) bus.in(base + 8);
  const uint8_t s2 = bus.in(base + 8);
  writeReg(bus, base, 4, 0x60);
  writeReg(bus, base, 4, 0x80);
  // The top three bits must read 000 first and 110 later, so a bus that answers both reads with
  // the same byte cannot pass.
  return (s1 & 0xE0) == 0 && (s2 & 0xE0) == 0xC0;
}

// A writeReg without the pacing reads, so the test controls bus time exactly.
void writeRegFast(PortBus& bus, uint8_t reg, uint8_t value) {
  bus.out(kBase + 8, reg);
  bus.out(kBase + 9, value);
}

// Each read moves bus time on by 1 us, at a port outside the card's range. A time already reached
// costs no read.
void idleUntil(PortBus& bus, uint64_t time_us) {
  while (bus.bus_time_us() < time_us) bus.in(0x80);
}

struct EventLog : CardEventObserver {
  std::vector<CardEvent> events;
  void onCardEvent(const CardEvent& e) override { events.push_back(e); }
};

using EventFields = std::tuple<uint64_t, CardDevice, int, int>;
// Tuples compare with == and GoogleTest prints them field by field, so a whole event list can be
// checked in one expectation.
std::vector<EventFields> fields(const std::vector<CardEvent>& events) {
  std::vector<EventFields> out;
  for (const CardEvent& e : events) out.emplace_back(e.time_us, e.device, e.reg, e.value);
  return out;
}

// The timers run on bus time, while clock_us moves only when a test sets it and stamps the FM and
// mixer writes. The card is declared last because its constructor is given the other members.
class SoundCardTest : public ::testing::Test {
 protected:
  PortBus bus;
  Synth synth{OplCore::Nuked};
  uint64_t clock_us = 0;  // machine time, apart from bus time
  SoundCard card{bus, kBase, synth, [this] { return clock_us; }};
};

// --- Detection probe -----------------------------------------------------------

struct ProbeCase {
  uint16_t card_base, probe_base;
  bool found;
};

void PrintTo(const ProbeCase& c, std::ostream* os) {
  *os << std::hex << "card at 0x" << c.card_base << ", probe at 0x" << c.probe_base;
}

class SoundCardProbeTest : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(SoundCardProbeTest, GivenACardAtABase_WhenTheProgramProbesABase_ThenItFindsTheCardOnlyThere) {
  const ProbeCase c = GetParam();
  PortBus bus;
  Synth synth{OplCore::Nuked};
  SoundCard card{bus, c.card_base, synth, [&] { return bus.bus_time_us(); }};

  EXPECT_EQ(probeCard(bus, c.probe_base), c.found);
}

// The misses include the bases on either side of 0x220: a probe at 0x210 touches 0x218 and 0x219,
// one at 0x230 touches 0x238 and 0x239, and neither reaches the card's 0x220 to 0x22F.
INSTANTIATE_TEST_SUITE_P(SoundCardBases, SoundCardProbeTest,
                         ::testing::Values(ProbeCase{0x220, 0x220, true}, ProbeCase{0x280, 0x280, true},
                                           ProbeCase{0x210, 0x210, true}, ProbeCase{0x220, 0x210, false},
                                           ProbeCase{0x220, 0x230, false}, ProbeCase{0x240, 0x220, false},
                                           ProbeCase{0x220, 0x280, false}));

TEST(SoundCardAbsentTest, GivenNoCard_WhenTheProgramProbes_ThenItFindsNothing) {
  PortBus bus;
  EXPECT_FALSE(probeCard(bus, kBase));
}

// --- Timers and status -----------------------------------------------------------

struct TimerCase {
  const char* name;
  uint8_t count_reg, count, control;
  // This is 256 - count steps of 80 us for timer 1 or 320 us for timer 2, so count 0xF0 on timer 1
  // gives 16 * 80 = 1280 us.
  uint64_t period_us;
  // Bit 0x80 is the IRQ flag, joined by 0x40 for timer 1 or 0x20 for timer 2.
  uint8_t status;
};

void PrintTo(const TimerCase& c, std::ostream* os) { *os << c.name; }

class SoundCardTimerTest : public SoundCardTest, public ::testing::WithParamInterface<TimerCase> {};

TEST_P(SoundCardTimerTest, GivenAStartedTimer_WhenItsPeriodPasses_ThenTheStatusShowsItsFlagAndIrqFromThatMicrosecond) {
  const TimerCase c = GetParam();
  writeRegFast(bus, 4, 0x80);
  writeRegFast(bus, c.count_reg, c.count);
  writeRegFast(bus, 4, c.control);
  const uint64_t started_us = bus.bus_time_us();

  // The card sees an access at the bus time reached after that access's own microsecond. With an
  // 80 us period this idles to 78, so the two reads below land at 79 and 80.
  idleUntil(bus, started_us + c.period_us - 2);
  EXPECT_EQ(bus.in(kBase + 8), 0x00) << "one microsecond before the overflow";
  EXPECT_EQ(bus.in(kBase + 8), c.status) << "at the overflow";
  idleUntil(bus, started_us + 10 * c.period_us);
  EXPECT_EQ(bus.in(kBase + 8), c.status) << "the flag stays";
}

// Control 0x21 starts timer 1 and masks timer 2, and 0x42 does the reverse. Count 0x00 is the
// longest period, 256 steps.
INSTANTIATE_TEST_SUITE_P(
    SoundCardTimers, SoundCardTimerTest,
    ::testing::Values(TimerCase{"T1_FF", 2, 0xFF, 0x21, 80, 0xC0}, TimerCase{"T1_F0", 2, 0xF0, 0x21, 16 * 80, 0xC0},
                      TimerCase{"T1_00", 2, 0x00, 0x01, 256 * 80, 0xC0},
                      TimerCase{"T2_FF", 3, 0xFF, 0x42, 320, 0xA0},
                      TimerCase{"T2_FE", 3, 0xFE, 0x42, 2 * 320, 0xA0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SoundCardTest, GivenAFreshCard_WhenTheStatusIsRead_ThenItIsZero) {
  EXPECT_EQ(bus.in(kBase + 8), 0x00);
}

TEST_F(SoundCardTest, GivenTimer1MaskedAndTimer2Not_WhenBothRunPastTheirPeriods_ThenOnlyTimer2Flags) {
  writeRegFast(bus, 2, 0xFF);
  writeRegFast(bus, 3, 0xFF);
  // 0x43 starts both timers and masks timer 1, which passes its 80 us period 12 times in the wait
  // without showing a flag.
  writeRegFast(bus, 4, 0x43);
  idleUntil(bus, bus.bus_time_us() + 1000);

  EXPECT_EQ(bus.in(kBase + 8), 0xA0);
}

TEST_F(SoundCardTest, GivenBothTimersMasked_WhenTheyRunLong_ThenNoFlagIsSet) {
  writeRegFast(bus, 2, 0xFF);
  writeRegFast(bus, 3, 0xFF);
  writeRegFast(bus, 4, 0x63);
  idleUntil(bus, bus.bus_time_us() + 5000);

  EXPECT_EQ(bus.in(kBase + 8), 0x00);
}

TEST_F(SoundCardTest, GivenAnOverflowedTimer_WhenTheFlagsAreReset_ThenStatusIsZeroUntilItOverflowsAgain) {
  writeRegFast(bus, 2, 0xFF);
  writeRegFast(bus, 4, 0x01);
  idleUntil(bus, bus.bus_time_us() + 100);
  ASSERT_EQ(bus.in(kBase + 8), 0xC0);

  writeRegFast(bus, 4, 0x80);
  EXPECT_EQ(bus.in(kBase + 8), 0x00);

  // The reset leaves the timer running; it reloads and overflows every 80 us.
  idleUntil(bus, bus.bus_time_us() + 80);
  EXPECT_EQ(bus.in(kBase + 8), 0xC0);
}

TEST_F(SoundCardTest, GivenAnOverflowedTimer_WhenItIsStopped_ThenTheFlagStaysUntilReset) {
  writeRegFast(bus, 2, 0xFF);
  writeRegFast(bus, 4, 0x01);
  idleUntil(bus, bus.bus_time_us() + 100);
  // No status read comes between the overflow at 80 us and this stop, so the flag must hold even
  // though nothing had looked at it.
  writeRegFast(bus, 4, 0x00);
  idleUntil(bus, bus.bus_time_us() + 1000);

  EXPECT_EQ(bus.in(kBase + 8), 0xC0);
}

TEST_F(SoundCardTest, GivenARunningTimer_WhenItsStartBitIsWrittenAgain_ThenItKeepsItsPhase) {
  writeRegFast(bus, 2, 0xF0);  // 1280 us
  writeRegFast(bus, 4, 0x01);
  const uint64_t started_us = bus.bus_time_us();
  idleUntil(bus, started_us + 1000);
  writeRegFast(bus, 4, 0x01);
  // The next read lands at 1280 us from the first start. Had the second write, at 1002 us,
  // restarted the count, the overflow would come only at 2282 us.
  idleUntil(bus, started_us + 1280 - 1);

  EXPECT_EQ(bus.in(kBase + 8), 0xC0);
}

TEST_F(SoundCardTest, GivenAStoppedTimer_WhenTimeGoesBy_ThenItNeverOverflows) {
  writeRegFast(bus, 2, 0xFF);
  writeRegFast(bus, 4, 0x01);
  // The stop comes 2 us after the start, well inside the 80 us period.
  writeRegFast(bus, 4, 0x00);
  idleUntil(bus, bus.bus_time_us() + 1000);

  EXPECT_EQ(bus.in(kBase + 8), 0x00);
}

// --- Ports, mixer and what the observer sees --------------------------------------

TEST_F(SoundCardTest, GivenTheCard_WhenPortsItDoesNotReadBackAreRead_ThenTheyRead0xFF) {
  // Offsets 5 and 8 are left out because they answer with the mixer value and the status.
  for (uint16_t offset : {0, 1, 2, 3, 4, 6, 7, 9, 10, 15}) EXPECT_EQ(bus.in(kBase + offset), 0xFF) << offset;
}

TEST_F(SoundCardTest, GivenAFreshCard_WhenTheFmVolumeIsRead_ThenItIsThePowerOnValueAndWritesReadBack) {
  bus.out(kBase + 4, 0x26);
  EXPECT_EQ(bus.in(kBase + 5), 0xAA);

  bus.out(kBase + 5, 0x5C);
  bus.out(kBase + 4, 0x22);
  bus.out(kBase + 5, 0x13);
  bus.out(kBase + 4, 0x26);
  EXPECT_EQ(bus.in(kBase + 5), 0x5C);
  // Reading 0x22 after 0x26 shows that each register keeps its own value and that the last number
  // written to +4 picks which one is read.
  bus.out(kBase + 4, 0x22);
  EXPECT_EQ(bus.in(kBase + 5), 0x13);
}

TEST_F(SoundCardTest, GivenAnObserver_WhenFmAndMixerRegistersAreWritten_ThenEachCompletedWriteIsReportedWithMachineTime) {
  EventLog log;
  card.setObserver(&log);

  clock_us = 1000;
  writeReg(bus, kBase, 0x20, 0x01);
  clock_us = 2500;
  writeReg(bus, kBase, 4, 0x80);
  bus.out(kBase + 8, 0xB0);  // an address alone completes nothing
  clock_us = 4000;
  bus.out(kBase + 4, 0x26);
  // The clock moves between selecting the register and writing its value, so the expected 4001
  // shows that the value write sets the event's time.
  clock_us = 4001;
  bus.out(kBase + 5, 0x00);

  const std::vector<EventFields> expected = {
      {1000, CardDevice::Fm, 0x20, 0x01},
      {2500, CardDevice::Fm, 0x04, 0x80},
      {4001, CardDevice::Mixer, 0x26, 0x00},
  };
  EXPECT_EQ(fields(log.events), expected);
}

TEST_F(SoundCardTest, GivenAPlayingNote_WhenTheFmVolumeIsSetToZeroThroughTheMixer_ThenTheOutputFallsSilentFromThatSample) {
  // Port accesses do not move clock_us, so the whole note is written at machine time 0.
  for (const auto& w : kNote) writeRegFast(bus, w[0], w[1]);
  writeRegFast(bus, kKeyOnReg, kKeyOnValue);
  clock_us = 50'000;
  bus.out(kBase + 4, 0x26);
  bus.out(kBase + 5, 0x00);
  synth.renderUntil(100'000);
  const std::vector<int16_t> out = synth.takeSamples();

  const size_t silent_from = frameAt(50'000);
  ASSERT_EQ(out.size(), 2 * frameAt(100'000));
  // Samples are interleaved in pairs, hence the factor 2. One nonzero sample in the last 20 frames
  // before the cut is enough, since a sounding wave also passes through zero; without this check a
  // note that never sounded would pass.
  EXPECT_TRUE(std::any_of(out.begin() + 2 * (silent_from - 20), out.begin() + 2 * silent_from, [](int16_t s) { return s != 0; }));
  EXPECT_TRUE(std::all_of(out.begin() + 2 * silent_from, out.end(), [](int16_t s) { return s == 0; }));
}

}  // namespace
}  // namespace vorsel
