// SPDX-License-Identifier: LGPL-2.1-or-later
// Numbers out of range, in options and in script times, are usage errors
// whose message names the limit; none overflows into a run that means
// something else.
#include <gtest/gtest.h>

#include "test_support.h"

namespace vorsel::testing {
namespace {

// Every case is parsed with "--headless" put in front. The parse must fail, and the message need
// only contain the limit text, so the wording around it can change.
TEST(NumberLimits, AnOutOfRangeOptionValueIsAUsageErrorNamingTheLimit) {
  struct Case {
    std::vector<std::string> args;
    const char* limit;
  };
  // Values sit just past a limit or beyond what a machine type holds. 1000000000.5 is over by
  // half, so cutting it to an integer before the comparison would let it through.
  // 18446744073709551617 is 2^64 + 1, which would wrap to 1 in 64 bits.
  const std::vector<Case> cases = {
      {{"--seconds", "1e300"}, "at most 1000000000"},
      {{"--seconds", "1000000000.5"}, "at most 1000000000"},
      {{"--seconds", "1e-400"}, "a positive number"},  // underflows to 0
      {{"--seconds", "1", "--wav", "a.wav", "--fade", "1e300"}, "at most 1000000000"},
      {{"--seconds", "1", "--loops", "1e300"}, "from 1 to 1000000"},
      {{"--seconds", "1", "--loops", "99999999999999999999999"}, "from 1 to 1000000"},
      {{"--seconds", "1", "--pass-rate", "18446744073709551617"}, "from 100 to 100000"},
      {{"--seconds", "1", "--card-base", "FFFFFFFFFFFFFFFFFFFF"}, "210, 220, ... or 280"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--headless"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Options o;
    std::string error;
    EXPECT_FALSE(parseCommandLine(args, o, error)) << args[2];
    EXPECT_NE(error.find(c.limit), std::string::npos) << error;
  }
  // Kept out of the table because the loop adds "--headless" to every case, and this one is parsed
  // without it.
  Options o;
  std::string error;
  EXPECT_FALSE(parseCommandLine({"--scale", "1e300"}, o, error));
  EXPECT_NE(error.find("from 1 to 16"), std::string::npos) << error;
  // The limit itself is allowed.
  ASSERT_TRUE(parseCommandLine({"--headless", "--seconds", "1e9"}, o, error)) << error;
  EXPECT_EQ(*o.seconds, 1e9);
}

TEST(NumberLimits, AnOutOfRangeScriptTimeOrCoordinateIsAUsageErrorNamingTheLimit) {
  struct Case {
    const char* line;
    const char* limit;
  };
  // 1000000001 and -100001 are each one step outside their range, so they pin the exact edge.
  const Case cases[] = {
      {"1e300 quit", "from 0 to 1000000000"},
      {"1000000001 quit", "from 0 to 1000000000"},
      {"0.5 mouse 1e300 10", "from -100000 to 100000"},
      {"0.5 mouse 10 99999999999999999999", "from -100000 to 100000"},
      {"0.5 mouse -100001 10", "from -100000 to 100000"},
  };
  for (const Case& c : cases) {
    std::vector<ScriptEvent> events;
    std::string error;
    EXPECT_FALSE(parseScript(std::string(c.line) + "\n", events, error)) << c.line;
    EXPECT_NE(error.find(c.limit), std::string::npos) << error;
    EXPECT_NE(error.find("script line 1"), std::string::npos) << error;
  }
  std::vector<ScriptEvent> events;
  std::string error;
  ASSERT_TRUE(parseScript("1e9 mouse -100000 100000\n", events, error)) << error;
  // 1e9 seconds times 1e6 is 1e15 microseconds, below 2^53, so a double holds it exactly and
  // equality is a fair test.
  EXPECT_EQ(events.at(0).time_us, uint64_t(1e15));
}

// The program itself: such a run never starts (it used to run for no time
// at all and succeed).
TEST(NumberLimits, AHugeSecondsValueEndsTheProgramWithAUsageError) {
  const char* given = std::getenv("VORSEL_BINARY");
  if (!given) GTEST_SKIP() << "VORSEL_BINARY is not set";
  const std::string command = std::string(given) + " --headless --seconds 1e300 2>/dev/null";
  const int status = std::system(command.c_str());
  // WEXITSTATUS means something only after a normal exit, so this check has to come first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
}

}  // namespace
}  // namespace vorsel::testing
