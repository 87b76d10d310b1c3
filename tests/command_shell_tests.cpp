// The command shell: a real shell on a pseudo-terminal, drawn on the text
// screen through the terminal emulator, the keyboard forwarded, EXIT as the
// way back, and no process or descriptor left behind.
#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>

#include <chrono>
#include <deque>
#include <optional>
#include <stdexcept>

#include "app/command_shell.h"
#include "desk.h"
#include "machine/command_interpreter.h"
#include "machine/terminal_screen.h"
#include "song/song_file.h"
#include "app/main_loop.h"

namespace vorsel::testing {
namespace {

// Sets an environment variable (or removes it) for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_.c_str(), old_->c_str(), 1);
    else
      unsetenv(name_.c_str());
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

std::string row(const Vga& vga, int r) {
  std::string s;
  for (int c = 0; c < Vga::kTextColumns; ++c) s += char(vga.textCell(r, c).character);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

int rowsReading(const Vga& vga, const std::string& text) {
  int n = 0;
  for (int r = 0; r < Vga::kTextRows; ++r) n += row(vga, r) == text;
  return n;
}

bool screenContains(const Vga& vga, const std::string& text) {
  for (int r = 0; r < Vga::kTextRows; ++r)
    if (row(vga, r).find(text) != std::string::npos) return true;
  return false;
}

std::string screenText(const Vga& vga) {
  std::string s;
  for (int r = 0; r < Vga::kTextRows; ++r) s += row(vga, r) + "\n";
  return s;
}

// A user at the keyboard: waits until the screen shows what a step awaits,
// then types the step's keys. Gives up (by throwing, which the shell must
// survive) if the screen never shows it.
struct User {
  struct Step {
    std::function<bool(const Vga&)> awaits;
    std::string keys;
  };
  explicit User(Vga& screen) : vga(screen) {}
  Vga& vga;
  std::deque<Step> steps;
  std::deque<uint8_t> typing;
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);

  void type(const std::string& keys) { steps.push_back({[](const Vga&) { return true; }, keys}); }
  void onRow(const std::string& text, const std::string& keys, int times = 1) {
    steps.push_back({[text, times](const Vga& v) { return rowsReading(v, text) >= times; }, keys});
  }
  // When n command lines (rows that begin with the prompt) are on the screen.
  void onPrompts(int n, const std::string& keys) {
    steps.push_back({[n](const Vga& v) {
                       int prompts = 0;
                       for (int r = 0; r < Vga::kTextRows; ++r) prompts += row(v, r).starts_with("$");
                       return prompts >= n;
                     },
                     keys});
  }
  void onText(const std::string& text, const std::string& keys) {
    steps.push_back({[text](const Vga& v) { return screenContains(v, text); }, keys});
  }
  bool done() const { return steps.empty() && typing.empty(); }

  int readKey() {
    if (typing.empty() && !steps.empty() && steps.front().awaits(vga)) {
      typing.assign(steps.front().keys.begin(), steps.front().keys.end());
      steps.pop_front();
    }
    if (!typing.empty()) {
      const uint8_t k = typing.front();
      typing.pop_front();
      return k;
    }
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("the screen never showed it:\n" + screenText(vga));
    return -1;
  }
  ShellOutcome run(const std::string& shell = "/bin/sh") {
    return runShellOnTextScreen(vga, [this] { return readKey(); }, shell);
  }
};

const std::string kUp("\0H", 2), kLeft("\0K", 2);

// The children of this process that have not been reaped.
bool anyChildLeft() {
  int status;
  return !(waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD);
}

int openDescriptors() {
  int n = 0;
  DIR* dir = opendir("/proc/self/fd");
  while (dirent* e = readdir(dir)) n += e->d_name[0] != '.';
  closedir(dir);
  return n - 1;  // the directory's own
}

struct ShellFixture : ::testing::Test {
  ScopedEnv prompt{"PS1", "$ "};
  PortBus bus;
  Vga vga{bus};
};

// A song of two channels that plays for a while.
std::vector<uint8_t> playingSong(int notes) {
  std::vector<std::vector<int16_t>> rows = {{253, 253}, {8, 8}, {254, 254}, {4, 4}};
  for (int i = 0; i < notes; ++i) rows.push_back({int16_t(65 + i % 7), int16_t(71 - i % 7)});
  rows.push_back({251, 251});
  return buildSongFile(makeSong(rows, 2));
}

// --- The terminal emulator on the text screen, without a process ---

TEST(TerminalScreen, ColoursBecomeTheSixteenTextColours) {
  struct Case {
    const char* sequence;
    uint8_t attribute;
  };
  const Case cases[] = {
      {"", 0x07},                       // the default: light grey on black
      {"\x1b[31m", 0x04},               // ANSI red is the PC's colour 4
      {"\x1b[33m", 0x06},               // yellow is brown
      {"\x1b[34;46m", 0x31},            // blue on cyan
      {"\x1b[1;32m", 0x0A},             // bold brightens
      {"\x1b[1m", 0x0F},                // bold default is white
      {"\x1b[94;101m", 0x49},           // bright blue on a bright red, which is dark red here
      {"\x1b[7m", 0x70},                // reverse video
      {"\x1b[35;7m", 0x50},             // reverse of magenta
      {"\x1b[38;5;226m", 0x0E},         // 256-colour yellow
      {"\x1b[38;5;19m", 0x01},          // 256-colour dark blue
      {"\x1b[38;2;250;250;250m", 0x0F}, // direct colour, near white
      {"\x1b[38;2;170;85;0m", 0x06},    // exactly brown
      {"\x1b[48;2;0;0;160m", 0x17},     // direct-colour background
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.sequence)));
    PortBus bus;
    Vga vga(bus);
    TerminalScreen terminal(vga);
    terminal.write(std::string(c.sequence) + "X");
    terminal.drawOn(vga);
    EXPECT_EQ(vga.textCell(0, 0).character, 'X');
    EXPECT_EQ(vga.textCell(0, 0).attribute, c.attribute);
  }
}

TEST(TerminalScreen, StartsFromTheProgramsTextAndScrollsItAway) {
  PortBus bus;
  Vga vga(bus);
  vga.setTextCell(0, 0, 'T', 0x07);
  vga.setTextCell(0, 1, 'x', 0x1E);
  vga.setTextCursorPosition(1, 0);
  TerminalScreen terminal(vga);
  terminal.write("abc");
  terminal.drawOn(vga);
  EXPECT_EQ(row(vga, 0), "Tx");
  EXPECT_EQ(vga.textCell(0, 1).attribute, 0x1E);
  EXPECT_EQ(row(vga, 1), "abc");
  EXPECT_EQ(vga.textCursorRow(), 1);
  EXPECT_EQ(vga.textCursorColumn(), 3);

  for (int i = 0; i < 24; ++i) terminal.write("\r\nline " + std::to_string(i));
  terminal.drawOn(vga);
  EXPECT_EQ(row(vga, 0), "abc");
  EXPECT_EQ(row(vga, 24), "line 23");
  EXPECT_EQ(vga.textCursorRow(), 24);
}

TEST(TerminalScreen, CursorMovementAndErasing) {
  PortBus bus;
  Vga vga(bus);
  TerminalScreen terminal(vga);
  terminal.write("hello world\x1b[10;20HX\x1b[1;7H\x1b[K\x1b[25;80HZ");
  terminal.drawOn(vga);
  EXPECT_EQ(row(vga, 0), "hello");
  EXPECT_EQ(vga.textCell(9, 19).character, 'X');
  EXPECT_EQ(vga.textCell(24, 79).character, 'Z');
  EXPECT_EQ(vga.textCursorRow(), 24);
  EXPECT_EQ(vga.textCursorColumn(), 79);
  terminal.write("\x1b[2J\x1b[H");
  terminal.drawOn(vga);
  EXPECT_EQ(screenText(vga), std::string(25, '\n'));
  EXPECT_EQ(vga.textCursorRow(), 0);
}

TEST(TerminalScreen, UnicodeIsShownInCodePage437) {
  PortBus bus;
  Vga vga(bus);
  TerminalScreen terminal(vga);
  terminal.write("\xc3\xa9\xe2\x94\x80\xe2\x80\x98q\xe2\x80\x99\xe2\x80\x94\xe6\x97\xa5!");  // é ─ ‘q’ — 日 !
  terminal.drawOn(vga);
  const uint8_t want[] = {0x82, 0xC4, '\'', 'q', '\'', '-', '?', ' ', '!'};
  for (int c = 0; c < int(sizeof want); ++c) EXPECT_EQ(vga.textCell(0, c).character, want[c]) << c;
}

TEST(TerminalScreen, KeysBecomeTheBytesATerminalSends) {
  struct Case {
    std::vector<uint8_t> keys;  // DOS codes, 0 then the scan character for extended keys
    std::string bytes;
    bool applicationCursorKeys;
  };
  const Case cases[] = {
      {{'a', 'Z', ' ', '~'}, "aZ ~", false},
      {{13}, "\r", false},
      {{8}, "\x7f", false},  // the erase character of a Linux terminal
      {{9}, "\t", false},
      {{27}, "\x1b", false},
      {{1, 3, 4, 21, 26}, "\x01\x03\x04\x15\x1a", false},  // Ctrl+A, C, D, U, Z
      {{0x82, 0x9C}, "\xc3\xa9\xc2\xa3", false},            // é and £ from code page 437 to UTF-8
      {{0, 'H', 0, 'P', 0, 'M', 0, 'K'}, "\x1b[A\x1b[B\x1b[C\x1b[D", false},
      {{0, 'H', 0, 'K'}, "\x1bOA\x1bOD", true},  // as a full-screen program asks for them
      {{0, 'G', 0, 'O', 0, 'S'}, "\x1b[H\x1b[F\x1b[3~", false},
      {{0, ';', 0, 'D'}, "\x1bOP\x1b[21~", false},  // F1 and F10
      {{0, 'x'}, "", false},  // an extended key a terminal has no sequence for
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    PortBus bus;
    Vga vga(bus);
    TerminalScreen terminal(vga);
    if (c.applicationCursorKeys) terminal.write("\x1b[?1h");
    for (size_t i = 0; i < c.keys.size(); ++i) {
      if (c.keys[i] == 0)
        terminal.pressExtendedKey(c.keys[++i]);
      else
        terminal.pressKey(c.keys[i]);
    }
    EXPECT_EQ(terminal.takeOutput(), c.bytes);
    EXPECT_EQ(terminal.takeOutput(), "");
  }
}

// --- A real shell ---

TEST_F(ShellFixture, EchoShowsItsOutputAndExitReturns) {
  User user{vga};
  user.onPrompts(1, "echo hello\r");
  user.onRow("hello", "EXIT\r");
  EXPECT_EQ(user.run(), ShellOutcome::Ended);
  EXPECT_TRUE(user.done());
  EXPECT_EQ(rowsReading(vga, "$ echo hello"), 1) << screenText(vga);
  EXPECT_FALSE(anyChildLeft());
}

TEST_F(ShellFixture, EveryWayOutEndsTheShellAndNearMissesDoNot) {
  struct Case {
    const char* keys;
    bool ends;
  };
  const Case cases[] = {
      {"EXIT\r", true},        {"exit\r", true},        {"Exit\r", true},   {"  eXiT \r", true},
      {"\x04", true},          {"EXIQ\bT\r", true},     {"EXITS\r", false}, {"EX IT\r", false},
      {"echo EXIT\r", false},  {"EXIT\x15:\r", false},  // Ctrl+U throws the line away
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    PortBus bus;
    Vga vga(bus);
    User user{vga};
    user.onPrompts(1, c.keys);
    // If the keys did not end the shell, it still answers.
    user.onPrompts(2, "echo still\" \"here\r");
    user.onRow("still here", "exit\r");
    EXPECT_EQ(user.run(), ShellOutcome::Ended);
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
  user.onRow("copied", "EXIT\r", 2);
  // Echoed by the terminal, then by cat; Ctrl+C interrupts cat.
  user.onRow("EXIT", "\x03", 2);
  user.onPrompts(2, "echo after\r");
  user.onRow("after", "exit\r");
  EXPECT_EQ(user.run(), ShellOutcome::Ended);
  EXPECT_TRUE(user.done()) << screenText(vga);
}

TEST_F(ShellFixture, KeysThatNeverStopStillLeaveRoomForTheShellsOutput) {
  struct Echoed {};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  auto endless_keys = [&] {
    if (screenContains(vga, "aaaaaaaa")) throw Echoed{};
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("no echo while keys kept coming");
    return int('a');
  };
  EXPECT_THROW(runShellOnTextScreen(vga, endless_keys, "/bin/sh"), Echoed);
  EXPECT_FALSE(anyChildLeft());
}

TEST_F(ShellFixture, TheShellGetsTheTerminalSizeTypeEnvironmentAndDirectory) {
  TempDir dir;
  ScopedEnv mark{"VORSEL_MARK", "from the player"};
  ScopedEnv columns{"COLUMNS", "132"};
  // A descriptor of the player's, open without close-on-exec.
  const int opened = open("/dev/null", O_RDONLY), player_file = dup2(opened, 77);
  close(opened);
  User user{vga};
  user.onPrompts(1, "stty size; echo \"[$TERM] [$VORSEL_MARK] [$COLUMNS]\"; pwd; cd /; pwd\r");
  user.onRow("/", "ls /proc/$$/fd/77 || echo not handed on\r");
  user.onRow("not handed on", "exit\r");
  EXPECT_EQ(user.run(), ShellOutcome::Ended);
  EXPECT_EQ(rowsReading(vga, "25 80"), 1) << screenText(vga);
  EXPECT_EQ(rowsReading(vga, "[xterm] [from the player] []"), 1) << screenText(vga);
  EXPECT_EQ(rowsReading(vga, dir.path().string()), 1) << screenText(vga);
  // The shell's cd was its own.
  EXPECT_EQ(std::filesystem::current_path(), dir.path());
  close(player_file);
}

TEST_F(ShellFixture, TheShellsColoursReachTheTextScreen) {
  User user{vga};
  user.onPrompts(1, "printf '\\033[1;31mRED\\033[0m \\033[44mBLUE\\033[0m\\n'\r");
  user.onRow("RED BLUE", "exit\r");
  EXPECT_EQ(user.run(), ShellOutcome::Ended);
  for (int r = 0; r < Vga::kTextRows; ++r) {
    if (row(vga, r) != "RED BLUE") continue;
    EXPECT_EQ(vga.textCell(r, 0).attribute, 0x0C);
    EXPECT_EQ(vga.textCell(r, 3).attribute, 0x07);
    EXPECT_EQ(vga.textCell(r, 4).attribute, 0x17);
  }
}

TEST_F(ShellFixture, ArrowsEditAndRecallLinesInALineEditingShell) {
  if (access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no bash";
  TempDir home;
  ScopedEnv home_env{"HOME", home.path().c_str()};
  ScopedEnv history{"HISTFILE", "/dev/null"};
  User user{vga};
  user.type("echo o\bone\r");
  user.onRow("one", kUp + "\r");
  user.onRow("one", "echo ac" + kLeft + "b\r", 2);
  user.onRow("abc", "exit\r");
  EXPECT_EQ(user.run("/bin/bash"), ShellOutcome::Ended);
  EXPECT_TRUE(user.done()) << screenText(vga);
}

TEST_F(ShellFixture, AShellThatCannotStartIsReportedAndAKeyAwaited) {
  for (const char* missing : {"/nonexistent/shell", "no-such-shell-on-the-path", "/dev/null"}) {
    SCOPED_TRACE(missing);
    PortBus bus;
    Vga vga(bus);
    int polls_with_message = 0;
    bool key_given = false;
    auto read_key = [&] {
      if (!screenContains(vga, "The command interpreter could not be started.")) return -1;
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
  user.onText("$ sleep 3 &", "");
  user.onText("never shown", "");
  user.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  EXPECT_THROW(user.run(), std::runtime_error);
  EXPECT_FALSE(anyChildLeft());
}

TEST(UserShell, IsShellElseBinSh) {
  {
    ScopedEnv shell{"SHELL", "/usr/bin/zsh"};
    EXPECT_EQ(userShellPath(), "/usr/bin/zsh");
  }
  for (const char* unset : {static_cast<const char*>(nullptr), ""}) {
    ScopedEnv shell{"SHELL", unset};
    EXPECT_EQ(userShellPath(), "/bin/sh");
  }
}

// --- The program's "DOS Shell" ---

// FILE pressed, dragged onto "DOS Shell" and released at `at` seconds.
std::string chooseDosShell(double at) {
  auto t = [at](double d) { return std::to_string(at + d); };
  return t(0) + " mouse 50 10 left\n" + t(0.02) + " mouse 50 52 left\n" + t(0.04) + " mouse 50 52\n";
}

struct PlayingSongRun : ProgramRun {
  explicit PlayingSongRun(double seconds) : ProgramRun(seconds) {
    dir.write("SONG.VSL", playingSong(400));
    options.command_tail = "song.vsl";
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
