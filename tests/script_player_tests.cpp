// SPDX-License-Identifier: LGPL-2.1-or-later
// The one way a script's events reach the machine, in the tests' host as in
// the headless runner: every kind of event takes effect at its pass, and an
// event the host cannot carry out stops the test instead of passing unseen.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "frontends/headless/script.h"
#include "stepped_host.h"
#include "test_support.h"

namespace vorsel::testing {
namespace {

std::vector<ScriptEvent> scriptOf(const std::string& text) {
  std::vector<ScriptEvent> events;
  std::string error;
  EXPECT_TRUE(parseScript(text, events, error)) << error;
  return events;
}

std::string bytesOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Given a stepped machine with a script of every kind of event, when the
// passes reach each event's time, then each has its effect at that pass and
// not before.
TEST(ScriptPlayer, TheSteppedHostAppliesEveryKindOfEventAtItsPass) {
  TempDir dir;
  SteppedMachine m;
  m.host.script = ScriptPlayer(scriptOf("0.002 mouse 100 200 left\n"
                                        "0.003 key A\n"
                                        "0.004 screenshot shot.png\n"
                                        "0.004 textdump text.txt\n"
                                        "0.005 opl dosbox\n"
                                        "0.006 card sb2\n"
                                        "0.007 quit\n"));
  const auto pass = [&] { m.host.endPass(); };
  pass();  // 1 ms
  EXPECT_EQ(m.pc.mouse().x(), 320);
  pass();  // 2 ms
  EXPECT_EQ(m.pc.mouse().x(), 100);
  EXPECT_EQ(m.pc.mouse().y(), 200);
  EXPECT_TRUE(m.pc.mouse().left());
  pass();
  EXPECT_EQ(m.pc.readKey(), 'A');  // the read is a pass of its own: 4 ms
  EXPECT_EQ(bytesOf(dir.path() / "shot.png").substr(1, 3), "PNG");
  EXPECT_FALSE(bytesOf(dir.path() / "text.txt").empty());
  EXPECT_NE(m.pc.oplCore(), OplCore::Dosbox);
  pass();  // 5 ms
  EXPECT_EQ(m.pc.oplCore(), OplCore::Dosbox);
  EXPECT_NE(m.pc.cardModel(), CardModel::Sb2);
  pass();  // 6 ms
  EXPECT_EQ(m.pc.cardModel(), CardModel::Sb2);
  EXPECT_THROW(pass(), ProgramEnded);
  EXPECT_FALSE(m.host.script.pending());
}

// Given a screenshot the host cannot write (its directory is missing), the
// test process stops with the writer's reason instead of going on as if it
// had been taken.
TEST(ScriptPlayerDeathTest, AnEventTheSteppedHostCannotApplyStopsTheTest) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto run = [](const char* script) {
    SteppedMachine m;
    m.host.script = ScriptPlayer(scriptOf(script));
    m.host.endPass();
  };
  EXPECT_DEATH(run("0 screenshot /nonexistent-directory/shot.png\n"), "SteppedHost: .*nonexistent-directory");
  EXPECT_DEATH(run("0 textdump /nonexistent-directory/text.txt\n"), "SteppedHost: .*nonexistent-directory");
  // A host without a machine has nothing to apply an event to.
  const auto bare = [] {
    SteppedHost host;
    host.script = ScriptPlayer(scriptOf("0 key A\n"));
    host.endPass();
  };
  EXPECT_DEATH(bare(), "SteppedHost: a script event without a machine");
}

}  // namespace
}  // namespace vorsel::testing
