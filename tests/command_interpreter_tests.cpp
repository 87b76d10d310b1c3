// SPDX-License-Identifier: LGPL-2.1-or-later
// The command interpreter: a real shell on a pseudo-terminal, drawn on the
// text screen, the keyboard forwarded, EXIT as the way back, and no process
// or descriptor left behind.
#include <gtest/gtest.h>

#include "shell_fixture.h"

namespace vorsel::testing {
namespace {

TEST_F(ShellFixture, EchoShowsItsOutputAndExitReturns) {
  User user{vga};
  user.onPrompts(1, "echo hello\r");
  // The whole row must read "hello", so the echoed command line "$ echo hello" does not set off
  // this step.
  user.onRow("hello", "EXIT\r");
  EXPECT_EQ(user.run(), ShellOutcome::Ended);
  EXPECT_TRUE(user.done());
  // The typed command itself is on the screen once, echoed after the prompt.
  EXPECT_EQ(rowsReading(vga, "$ echo hello"), 1) << screenText(vga);
  EXPECT_FALSE(anyChildLeft());
}

TEST_F(ShellFixture, EveryWayOutEndsTheShellAndNearMissesDoNot) {
  struct Case {
    const char* keys;
    bool ends;
  };
  // Case and surrounding spaces don't matter, and a backspace takes effect before the line is
  // judged: EXIQ, backspace, T is EXIT. The byte 0x04 is Ctrl+D, end of input.
  const Case cases[] = {
      {"EXIT\r", true},        {"exit\r", true},        {"Exit\r", true},   {"  eXiT \r", true},
      {"\x04", true},          {"EXIQ\bT\r", true},     {"EXITS\r", false}, {"EX IT\r", false},
      {"echo EXIT\r", false},  {"EXIT\x15:\r", false},  // Ctrl+U throws the line away
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    PortBus bus;
    // A fresh screen for each case, since prompts left over from the previous one would count
    // towards onPrompts.
    Vga vga(bus);
    User user{vga};
    user.onPrompts(1, c.keys);
    // If the keys did not end the shell, it still answers.
    user.onPrompts(2, "echo still\" \"here\r");
    user.onRow("still here", "exit\r");
    EXPECT_EQ(user.run(), ShellOutcome::Ended);
    // If the keys end the shell, the later steps are never typed and done() is false; if they
    // don't, the last step's exit ends it and every step is used up.
    EXPECT_EQ(user.done(), !c.ends) << screenText(vga);
    EXPECT_FALSE(anyChildLeft());
  }
}

TEST_F(ShellFixture, KeysGoToTheProgramTheShellRuns) {
  User user{vga};
  // EXIT typed to a program the shell runs is that program's input.
  user.onPrompts(1, "cat\r");
  // A line cat copies back shows that cat, not the shell, reads the keys now.
  user.onRow("$ cat", "copied\r");
  // Waits for two such rows, the terminal's echo and cat's copy, before typing EXIT.
  user.onRow("copied", "EXIT\r", 2);
  // Echoed by the terminal, then by cat; Ctrl+C interrupts cat.
  user.onRow("EXIT", "\x03", 2);
  // The second prompt shows that cat is gone and the shell is reading again.
  user.onPrompts(2, "echo after\r");
  user.onRow("after", "exit\r");
  EXPECT_EQ(user.run(), ShellOutcome::Ended);
  EXPECT_TRUE(user.done()) << screenText(vga);
}

TEST_F(ShellFixture, KeysThatNeverStopStillLeaveRoomForTheShellsOutput) {
  struct Echoed {};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Never returns -1, so a loop that emptied the keyboard before reading the shell's output would
  // never show the echo. Throwing Echoed is the only successful way out.
  auto endless_keys = [&] {
    if (screenContains(vga, "aaaaaaaa")) throw Echoed{};
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("no echo while keys kept coming");
    return int('a');
  };
  EXPECT_THROW(runShellOnTextScreen(vga, endless_keys, "/bin/sh"), Echoed);
  // The shell must be reaped even when an exception from the key reader ends the run.
  EXPECT_FALSE(anyChildLeft());
}

TEST_F(ShellFixture, TheShellGetsTheTerminalSizeTypeEnvironmentAndDirectory) {
  TempDir dir;
  ScopedEnv mark{"VORSEL_MARK", "from the player"};
  // Deliberately wrong for an 80-column screen: the shell must not inherit it, so $COLUMNS prints
  // as empty.
  ScopedEnv columns{"COLUMNS", "132"};
  // A descriptor of the player's, open without close-on-exec.
  const int opened = open("/dev/null", O_RDONLY), player_file = dup2(opened, 77);
  close(opened);
  User user{vga};
  // The first pwd prints the starting directory and the second prints "/" on a row of its own,
  // which the next step waits for.
  user.onPrompts(1, "stty size; echo \"[$TERM] [$VORSEL_MARK] [$COLUMNS]\"; pwd; cd /; pwd\r");
  // The shell looks for descriptor 77 in its own table; ls fails if it isn't there, and only then
  // is the message printed.
  user.onRow("/", "ls /proc/$$/fd/77 || echo not handed on\r");
  user.onRow("not handed on", "exit\r");
  EXPECT_EQ(user.run(), ShellOutcome::Ended);
  // stty prints rows before columns.
  EXPECT_EQ(rowsReading(vga, "25 80"), 1) << screenText(vga);
  EXPECT_EQ(rowsReading(vga, "[xterm] [from the player] []"), 1) << screenText(vga);
  EXPECT_EQ(rowsReading(vga, dir.path().string()), 1) << screenText(vga);
  // The shell's cd was its own.
  EXPECT_EQ(std::filesystem::current_path(), dir.path());
  close(player_file);
}

TEST_F(ShellFixture, TheShellStartsInTheDosCurrentDirectoryWhichIsNotTheProcesss) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "Song Folder");
  DosFiles dos;
  // The folder is entered by its short DOS name, while pwd must show the long one.
  ASSERT_EQ(dos.changeDirectory("SONGFO~1"), dos::kOk);
  User user{vga};
  user.onPrompts(1, "pwd\r");
  user.onRow((dir.path() / "Song Folder").string(), "exit\r");
  // The starting directory is handed over as a descriptor, so the process itself need not change
  // directory, as the last check confirms.
  EXPECT_EQ(user.run("/bin/sh", dos.currentDirectoryDescriptor()), ShellOutcome::Ended);
  EXPECT_EQ(rowsReading(vga, (dir.path() / "Song Folder").string()), 1) << screenText(vga);
  EXPECT_EQ(std::filesystem::current_path(), dir.path());
}

TEST_F(ShellFixture, TheShellsColoursReachTheTextScreen) {
  User user{vga};
  // The doubled backslashes reach the shell as \033, and its printf turns them into escape
  // characters.
  user.onPrompts(1, "printf '\\033[1;31mRED\\033[0m \\033[44mBLUE\\033[0m\\n'\r");
  user.onRow("RED BLUE", "exit\r");
  EXPECT_EQ(user.run(), ShellOutcome::Ended);
  for (int r = 0; r < Vga::kTextRows; ++r) {
    // Skips the echoed command, whose row holds more than the printed text.
    if (row(vga, r) != "RED BLUE") continue;
    // Red is 4 and bold adds 8, giving 0x0C. The space after the reset is 0x07, and BLUE has
    // background 1 in the high half with the default 7, giving 0x17.
    EXPECT_EQ(vga.textCell(r, 0).attribute, 0x0C);
    EXPECT_EQ(vga.textCell(r, 3).attribute, 0x07);
    EXPECT_EQ(vga.textCell(r, 4).attribute, 0x17);
  }
}

TEST_F(ShellFixture, ArrowsEditAndRecallLinesInALineEditingShell) {
  if (access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no bash";
  TempDir home;
  // An empty home directory keeps the user's own bash startup files out of the test.
  ScopedEnv home_env{"HOME", home.path().c_str()};
  ScopedEnv history{"HISTFILE", "/dev/null"};
  User user{vga};
  user.type("echo o\bone\r");
  // Up brings back the previous command and Enter runs it again, so a second "one" row appears.
  user.onRow("one", kUp + "\r");
  // Typing "ac", stepping left and inserting "b" makes "abc", which comes out only if the arrow
  // moved the cursor inside the line.
  user.onRow("one", "echo ac" + kLeft + "b\r", 2);
  user.onRow("abc", "exit\r");
  EXPECT_EQ(user.run("/bin/bash"), ShellOutcome::Ended);
  EXPECT_TRUE(user.done()) << screenText(vga);
}

TEST_F(ShellFixture, AShellThatCannotStartIsReportedAndAKeyAwaited) {
  // Three ways to fail: a path that doesn't exist, a bare name not found on the path, and an
  // existing file that can't be executed.
  for (const char* missing : {"/nonexistent/shell", "no-such-shell-on-the-path", "/dev/null"}) {
    SCOPED_TRACE(missing);
    PortBus bus;
    Vga vga(bus);
    int polls_with_message = 0;
    bool key_given = false;
    auto read_key = [&] {
      if (!screenContains(vga, "The command interpreter could not be started.")) return -1;
      // Holds the key back until the fifth poll, so a call that returned as soon as the message
      // was up would leave key_given false.
      if (++polls_with_message < 5) return -1;
      key_given = true;
      return int('x');
    };
    EXPECT_EQ(runShellOnTextScreen(vga, read_key, missing), ShellOutcome::CouldNotStart);
    EXPECT_TRUE(key_given);
    EXPECT_TRUE(screenContains(vga, missing)) << screenText(vga);
    EXPECT_FALSE(anyChildLeft());
  }
}

TEST_F(ShellFixture, AShellLeftBehindByAnErrorIsEndedAndReaped) {
  User user{vga};
  // A job of the shell's keeps the terminal open.
  user.onPrompts(1, "sleep 3 &\r");
  // Types nothing; it only waits until the command has been echoed.
  user.onText("$ sleep 3 &", "");
  // This text never comes, so the step stays pending until readKey throws at the deadline.
  user.onText("never shown", "");
  // Replaces the longer default deadline, and falls while the three-second sleep is still running.
  user.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  EXPECT_THROW(user.run(), std::runtime_error);
  EXPECT_FALSE(anyChildLeft());
}

TEST(UserShell, IsShellElseBinSh) {
  {
    // The inner block restores SHELL before the cases below set it again.
    ScopedEnv shell{"SHELL", "/usr/bin/zsh"};
    EXPECT_EQ(userShellPath(), "/usr/bin/zsh");
  }
  // A null pointer removes the variable and "" sets it to nothing; both must fall back to /bin/sh.
  for (const char* unset : {static_cast<const char*>(nullptr), ""}) {
    ScopedEnv shell{"SHELL", unset};
    EXPECT_EQ(userShellPath(), "/bin/sh");
  }
}

}  // namespace
}  // namespace vorsel::testing
