// SPDX-License-Identifier: LGPL-2.1-or-later
// The monkey (monkey.h) over the whole program. The short run is part of
// the suite; the long one is the same test with more passes:
//
//   VORSEL_MONKEY_PASSES=1000000 VORSEL_MONKEY_SEED=7
//     build/release/vorsel_tests --gtest_filter='Monkey.*'
//   (one command line)
//
// VORSEL_MONKEY_SCRIPT=FILE keeps what the monkey played as a script; a
// failing run keeps its tree and script and says how to replay them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <algorithm>
#include <fstream>

#include "monkey.h"
#include "test_support.h"

namespace vorsel::testing {
namespace {

uint64_t fromEnvironment(const char* name, uint64_t fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::strtoull(value, nullptr, 10) : fallback;
}

// The shell must never meet random keys: should the monkey ever reach "DOS
// Shell", this one ends at once (and the check reports the text screen).
class HarmlessShell {
 public:
  HarmlessShell() {
    const char* was = std::getenv("SHELL");
    if (was) previous_ = was, had_ = true;
    setenv("SHELL", "/bin/true", 1);
  }
  ~HarmlessShell() {
    if (had_)
      setenv("SHELL", previous_.c_str(), 1);
    else
      unsetenv("SHELL");
  }

 private:
  std::string previous_;
  bool had_ = false;
};

struct MonkeyRun {
  uint64_t seed, passes;
  bool song_on_command_line;
  bool replay = false;  // play the monkey's script again and compare
};

void runMonkey(const MonkeyRun& run) {
  HarmlessShell shell;
  MonkeyTree tree(std::filesystem::path(VORSEL_SOURCE_DIR) / "songs");
  Monkey monkey(run.seed, tree);
  Options options;
  options.headless = true;
  options.seconds = double(run.passes) / options.pass_rate;
  if (run.song_on_command_line) options.command_tail = "DEMO.VSL";
  EventRecorder card;
  HeadlessSession session(options, {});
  session.addCardObserver(card);
  session.setPassObserver([&](Program& p, VirtualPc& pc) { monkey.onPass(p, pc); });
  const int status = session.run();

  const std::string replay = "cd " + tree.root() + " && vorsel --headless --seconds " +
                             std::to_string(*options.seconds) + " --script " + tree.guard() + "/monkey.txt " +
                             options.command_tail;
  const bool failed = status != 0 || !monkey.violations().empty();
  if (const char* keep = std::getenv("VORSEL_MONKEY_SCRIPT")) std::ofstream(keep) << monkey.script();
  if (failed) {
    tree.keep();
    std::ofstream(tree.guard() + "/monkey.txt") << monkey.script();
  }
  std::printf("monkey seed %llu: %llu passes, %s\n", (unsigned long long)run.seed,
              (unsigned long long)monkey.passes(), monkey.gestureCounts().c_str());

  EXPECT_EQ(status, 0) << "to replay: " << replay;
  for (const std::string& v : monkey.violations()) ADD_FAILURE() << v;
  if (failed) ADD_FAILURE() << "to replay: " << replay;
  // Bus time counts too, so a run of S seconds has slightly fewer passes.
  EXPECT_GT(monkey.passes(), run.passes * 9 / 10);
  if (!run.replay || failed) return;

  // The script alone, from the same directory, gives the same run: every
  // card write at the same time and the same last screen.
  std::filesystem::current_path(tree.root());
  std::vector<ScriptEvent> events;
  std::string error;
  ASSERT_TRUE(parseScript(monkey.script(), events, error)) << error;
  EventRecorder again;
  HeadlessSession replayed(options, std::move(events));
  replayed.addCardObserver(again);
  EXPECT_EQ(replayed.run(), status);
  ASSERT_EQ(again.events.size(), card.events.size());
  for (size_t i = 0; i < card.events.size(); ++i) {
    const CardEvent &a = card.events[i], &b = again.events[i];
    ASSERT_TRUE(a.time_us == b.time_us && a.device == b.device && a.reg == b.reg && a.value == b.value)
        << "card event " << i << " differs";
  }
  const Vga &first = session.pc().vga(), &second = replayed.pc().vga();
  EXPECT_TRUE(std::equal(first.pixels(), first.pixels() + Vga::kWidth * Vga::kHeight, second.pixels()));
}

// Given a tree of songs and twenty seconds of random input from a song
// playing in the VU view, every invariant holds after every pass and the run
// ends at its time, with status 0.
// What it played, replayed as a script, gives the same run.
TEST(Monkey, RandomInputKeepsEveryInvariant) {
  runMonkey({fromEnvironment("VORSEL_MONKEY_SEED", 20240601), fromEnvironment("VORSEL_MONKEY_PASSES", 20000), true,
             true});
}

// The same from start-up without a song, in the staff view.
TEST(Monkey, RandomInputFromStartUpWithoutASong) {
  runMonkey({fromEnvironment("VORSEL_MONKEY_SEED", 20240601) + 1, fromEnvironment("VORSEL_MONKEY_PASSES", 20000), false});
}

}  // namespace
}  // namespace vorsel::testing
