// SPDX-License-Identifier: LGPL-2.1-or-later
// The program's "DOS Shell": from the FILE menu while a song plays, back
// to a rebuilt main screen, and nothing left behind.
#include <gtest/gtest.h>

#include "app/command_shell.h"
#include "app/main_loop.h"
#include "shell_fixture.h"

namespace vorsel::testing {
namespace {

// FILE pressed, dragged onto "DOS Shell" and released at `at` seconds.
std::string chooseDosShell(double at) {
  auto t = [at](double d) { return std::to_string(at + d); };
  return t(0) + " mouse 50 10 left\n" + t(0.02) + " mouse 50 52 left\n" + t(0.04) + " mouse 50 52\n";
}

struct PlayingSongRun : ProgramRun {
  explicit PlayingSongRun(double seconds) : ProgramRun(seconds) {
    dir.write("SONG.VSL", playingSong(400));
    options.command_tail = "song.vsl";
    options.allow_shell = true;  // the real shell, as the window starts it
    script = "0.2 mouse 300 460 left\n0.25 mouse 300 460\n";  // Play
  }
  TempDir dir;
  ScopedEnv shell{"SHELL", "/bin/sh"};
  ScopedEnv prompt{"PS1", "$ "};
};

std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(DosShell, ARoundTripFromTheFileMenuWhileASongPlays) {
  PlayingSongRun run(4.0);
  run.script += chooseDosShell(1.0) +
                "1.5 textdump in.txt\n"
                "1.6 type echo hello\n"
                "1.65 key Enter\n"
                "2.2 textdump hello.txt\n"
                "2.3 type EXIT\n"
                "2.35 key Enter\n"
                "3.9 textdump out.txt\n";
  ASSERT_EQ(run.go(), 0);

  const std::string in = readText(run.dir.path() / "in.txt");
  EXPECT_EQ(in.substr(0, 81), "Type EXIT to exit the shell" + std::string(53, ' ') + "\n");
  std::string light_grey_on_black;
  for (int c = 0; c < 80; ++c) light_grey_on_black += "07";
  EXPECT_EQ(in.substr(25 * 81 + 1, 161), light_grey_on_black + "\n");
  const std::string hello = readText(run.dir.path() / "hello.txt");
  EXPECT_NE(hello.find("\nhello" + std::string(75, ' ') + "\n"), std::string::npos) << hello;

  // Back on the graphics screen, with the standard palette where the main
  // screen does not set its own.
  EXPECT_EQ(run.pc().vga().mode(), Vga::Mode::Graphics);

  // Before the shell: key-ons. The rewind's key-offs, B0 to B9, and after
  // them no note again: Playing is 0.
  const std::vector<CardEvent> fm = run.recorder.fm();
  size_t first_key_off = fm.size();
  for (size_t i = 0; i + 10 <= fm.size(); ++i) {
    bool all = fm[i].time_us > 1000000;
    for (int c = 0; c < 10 && all; ++c) all = fm[i + c].reg == 0xB0 + c && fm[i + c].value == 0;
    if (all) {
      first_key_off = i;
      break;
    }
  }
  ASSERT_LT(first_key_off, fm.size());
  size_t key_ons_before = 0, key_ons_after = 0;
  for (size_t i = 0; i < fm.size(); ++i)
    if (fm[i].reg >= 0xB0 && fm[i].reg <= 0xB9 && (fm[i].value & 0x20)) ++(i < first_key_off ? key_ons_before : key_ons_after);
  EXPECT_GT(key_ons_before, 10u);
  EXPECT_EQ(key_ons_after, 0u);
}

TEST(DosShell, TheMainScreenIsRebuiltStoppedAndWithoutTheFileLabel) {
  for (int16_t view : {kViewStaff, kViewVuMeters}) {
    SCOPED_TRACE(view);
    TempDir dir;
    ScopedEnv shell{"SHELL", "/bin/sh"};
    dir.write("SONG.VSL", playingSong(400));
    MachineConfig config;
    config.command_tail = "song.vsl";
    Desk desk(config);
    desk.p.ViewMode = view;
    buildScreen(desk.p);
    const Screen fresh = desk.screen();

    // A label in the menu bar, as a successful Open leaves it, and a song
    // well under way.
    fillBox(desk.p, 301, 1, 638, 23, 5);
    drawText(desk.p, "Current File : SONG.VSL    ", 302, 10, 1, 1, 15);
    desk.p.Playing = -1;
    for (int i = 0; i < 300; ++i) idleTick(desk.p);

    for (char k : std::string("EXIT\r")) desk.pc.pushKey(uint8_t(k));
    desk.hold(50, 10);
    desk.hold(50, 52);
    desk.release(50, 52);
    EXPECT_TRUE(runMainLoopPass(desk.p));
    EXPECT_FALSE(desk.pc.keyWaiting());
    EXPECT_EQ(desk.p.Playing, 0);
    EXPECT_EQ(desk.pc.vga().mode(), Vga::Mode::Graphics);

    buildScreen(desk.p);
    EXPECT_EQ(desk.screen(), fresh) << firstDifferences(desk.screen(), fresh);
  }
}

TEST(DosShell, AMissingShellIsReportedAndTheProgramGoesOn) {
  PlayingSongRun run(3.0);
  ScopedEnv missing{"SHELL", "/nonexistent/shell"};
  run.script += chooseDosShell(1.0) +
                "1.3 textdump missing.txt\n"
                "1.4 key x\n"
                "2.0 mouse 300 460 left\n2.05 mouse 300 460\n";  // Play again
  ASSERT_EQ(run.go(), 0);
  EXPECT_FALSE(run.pc().fatalErrorShown());
  const std::string text = readText(run.dir.path() / "missing.txt");
  EXPECT_NE(text.find("Type EXIT to exit the shell"), std::string::npos);
  EXPECT_NE(text.find("The command interpreter could not be started."), std::string::npos) << text;
  EXPECT_NE(text.find("/nonexistent/shell"), std::string::npos) << text;
  EXPECT_EQ(run.pc().vga().mode(), Vga::Mode::Graphics);
  // The main loop runs again: Play plays.
  size_t key_ons_after = 0;
  for (const CardEvent& e : run.recorder.fm())
    if (e.reg >= 0xB0 && e.reg <= 0xB9 && (e.value & 0x20) && e.time_us > 2000000) ++key_ons_after;
  EXPECT_GT(key_ons_after, 0u);
}

// A script is outside input, as a song is: a headless run starts the real
// shell from FILE, DOS Shell only when the user asked for it. Without
// --allow-shell the shell's screen says why, the typed command runs nowhere,
// and a key returns to the program, which goes on.
TEST(DosShell, AHeadlessScriptStartsARealShellOnlyWithAllowShell) {
  for (const bool allowed : {false, true}) {
    SCOPED_TRACE(allowed ? "--allow-shell" : "without --allow-shell");
    PlayingSongRun run(4.0);
    run.options.allow_shell = allowed;
    run.script += chooseDosShell(1.0) +
                  "1.5 textdump shell.txt\n"
                  "1.6 type touch made-by-the-shell\n"
                  "1.7 key Enter\n"
                  "2.5 type EXIT\n"
                  "2.6 key Enter\n"
                  "3.0 mouse 300 460 left\n3.05 mouse 300 460\n";  // Play again
    ASSERT_EQ(run.go(), 0);
    const std::string text = readText(run.dir.path() / "shell.txt");
    const bool refused = text.find("The command interpreter could not be started.") != std::string::npos &&
                         text.find("/bin/sh: a headless run starts no shell without --allow-shell") != std::string::npos;
    EXPECT_EQ(refused, !allowed) << text;
    EXPECT_EQ(std::filesystem::exists(run.dir.path() / "made-by-the-shell"), allowed);
    EXPECT_EQ(run.pc().vga().mode(), Vga::Mode::Graphics);
    EXPECT_FALSE(run.pc().fatalErrorShown());
  }
}

TEST(DosShell, TenShellsInOneRunLeaveNoProcessAndNoDescriptor) {
  const int descriptors = openDescriptors();
  PlayingSongRun run(12.0);
  for (int k = 0; k < 10; ++k) {
    const double at = 1.0 + k;
    run.script += chooseDosShell(at) + std::to_string(at + 0.3) + " type " + (k % 2 ? "exit" : "EXIT") + "\n" +
                  std::to_string(at + 0.35) + " key Enter\n";
  }
  ASSERT_EQ(run.go(), 0);
  // Every shell was entered (each rewinds: ten groups of key-offs) and left.
  const std::vector<CardEvent> fm = run.recorder.fm();
  int rewinds = 0;
  for (size_t i = 0; i + 10 <= fm.size(); ++i) {
    bool all = fm[i].time_us > 1000000;
    for (int c = 0; c < 10 && all; ++c) all = fm[i + c].reg == 0xB0 + c && fm[i + c].value == 0;
    rewinds += all;
  }
  EXPECT_EQ(rewinds, 10);
  EXPECT_EQ(run.pc().vga().mode(), Vga::Mode::Graphics);
  EXPECT_FALSE(anyChildLeft());
  run.session.reset();
  EXPECT_EQ(openDescriptors(), descriptors);
}

TEST(DosShell, TheRunEndingWhileTheShellRunsEndsTheShell) {
  PlayingSongRun run(1.6);
  run.script += chooseDosShell(1.0) + "1.2 type sleep 60\n1.25 key Enter\n";
  ASSERT_EQ(run.go(), 0);
  EXPECT_EQ(run.pc().vga().mode(), Vga::Mode::Text);
  EXPECT_FALSE(anyChildLeft());
}

}  // namespace
}  // namespace vorsel::testing
