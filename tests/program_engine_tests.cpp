// SPDX-License-Identifier: LGPL-2.1-or-later
// The engine the headless runner and the library share: the program stepped
// pass by pass, a fatal error stopping it without its screen (the library's
// way) until the screen is asked for (the runner's), and the program's end.
#include <gtest/gtest.h>

#include "app/fatal_error.h"
#include "frontends/headless/program_engine.h"
#include "frontends/headless/virtual_host.h"
#include "machine/audio_sink.h"
#include "machine/vga.h"

namespace vorsel::testing {
namespace {

// Ends the program at end_us, as the runner's host does at --seconds.
class EndingHost final : public VirtualHost {
 public:
  explicit EndingHost(uint64_t end_us) : VirtualHost(1000), end_us_(end_us) {}
  int passes = 0;

 private:
  void passEnded(uint64_t now_us, bool) override {
    ++passes;
    if (now_us >= end_us_) pc().endProgram(pc().pendingExitStatus());
  }
  uint64_t end_us_;
};

struct FailingMachine {
  const char* what;
  bool card, mouse;
  int16_t fatal_error;
};

const FailingMachine kFailingMachines[] = {
    {"no card", false, true, kErrNoCard},
    {"no mouse", true, false, kErrNoMouse},
    {"neither (the mouse is tested first)", false, false, kErrNoMouse},
};

TEST(ProgramEngine, AFatalErrorStopsItSilentlyAndItsScreenShowsOnlyWhenAsked) {
  for (const FailingMachine& m : kFailingMachines) {
    SCOPED_TRACE(m.what);
    MachineConfig config;
    config.card_present = m.card;
    config.mouse_present = m.mouse;
    EndingHost host(200'000);
    UnheardAudio audio;
    ProgramEngine engine(config, host, audio);
    engine.start();
    ASSERT_TRUE(engine.stopped());
    EXPECT_EQ(engine.fatalError(), m.fatal_error);
    EXPECT_FALSE(engine.exitStatus());
    EXPECT_FALSE(engine.pc().fatalErrorShown());
    EXPECT_EQ(engine.pc().vga().mode(), Vga::Mode::Graphics);
    // Stopped, a pass runs nothing.
    const int passes = host.passes;
    engine.pass();
    EXPECT_EQ(host.passes, passes);

    // The runner's way: the message, a wait for a key, and the program's
    // end with the error's status when the host ends the wait.
    engine.showFatalError();
    EXPECT_TRUE(engine.pc().fatalErrorShown());
    EXPECT_EQ(engine.pc().vga().mode(), Vga::Mode::Text);
    EXPECT_GE(host.now_us(), 200'000u);
    EXPECT_EQ(engine.exitStatus(), fatalExitStatus(m.fatal_error));
  }
}

TEST(ProgramEngine, WithoutAFatalErrorItRunsPassByPassUntilTheProgramEnds) {
  MachineConfig config;
  EndingHost host(500'000);
  UnheardAudio audio;
  ProgramEngine engine(config, host, audio);
  engine.start();
  ASSERT_FALSE(engine.stopped());
  EXPECT_EQ(engine.pc().vga().mode(), Vga::Mode::Graphics);
  // Each step is one main-loop pass: one poll, one pass of the clock.
  const int before = host.passes;
  for (int i = 0; i < 10; ++i) engine.pass();
  EXPECT_EQ(host.passes, before + 10);
  EXPECT_FALSE(engine.stopped());
  while (!engine.stopped()) engine.pass();
  EXPECT_EQ(engine.exitStatus(), 0);
  EXPECT_FALSE(engine.fatalError());
  EXPECT_FALSE(engine.pc().fatalErrorShown());
  EXPECT_GE(host.now_us(), 500'000u);
  EXPECT_LT(host.now_us(), 501'000u);
  // Nothing to show: the screen stays the program's.
  engine.showFatalError();
  EXPECT_EQ(engine.pc().vga().mode(), Vga::Mode::Graphics);
}

}  // namespace
}  // namespace vorsel::testing
