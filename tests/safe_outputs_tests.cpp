// SPDX-License-Identifier: LGPL-2.1-or-later
// A run's outputs never destroy a user's file: an output that names an input
// or another output is refused before anything runs, a failed or interrupted
// output leaves its name as it was, and the stems appear as a set or not at
// all.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "frontends/sdl/window_frontend.h"
#include "test_support.h"

namespace vorsel::testing {
namespace {

namespace fs = std::filesystem;

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> namesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    names.push_back(entry.path().lexically_relative(dir).string());  // a link by its own name
  std::sort(names.begin(), names.end());
  return names;
}

uint32_t le32(const std::string& b, size_t at) {
  return uint8_t(b[at]) | uint8_t(b[at + 1]) << 8 | uint8_t(b[at + 2]) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}

Options headless(double seconds = 1) {
  Options o;
  o.headless = true;
  o.seconds = seconds;
  return o;
}

std::vector<uint8_t> aSong() { return buildSongFile(makeSong({{253}, {20}, {65}, {67}, {251}}, 1)); }

// Every way of naming an input (or another output) as an output, with the
// message it gets. Nothing runs, so every file keeps its bytes.
TEST(SafeOutputs, AnOutputNamingTheSongTheScriptOrAnotherOutputIsAUsageErrorBeforeAnythingRuns) {
  TempDir dir;
  dir.write("demo.vsl", aSong());
  dir.writeText("run.txt", "0.1 screenshot shot.png\n");
  dir.writeText("out.wav", "an older take");
  fs::create_directory("sub");
  ASSERT_EQ(link("demo.vsl", "sub/hard.bin"), 0);
  fs::create_directory("stems");
  dir.write("stems/CHANNEL-01.WAV", aSong());
  struct Case {
    const char* what;
    std::function<void(Options&)> set;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"the song, upper-cased as the program reads it", [](Options& o) { o.audio_path = "DEMO.VSL"; },
       "--wav DEMO.VSL would replace the song"},
      {"the song, as named", [](Options& o) { o.vgm_path = "demo.vsl"; }, "--vgm demo.vsl would replace the song"},
      {"the song by another path", [](Options& o) { o.dro_path = "sub/../demo.vsl"; }, "would replace the song"},
      {"the song by a hard link", [](Options& o) { o.io_log_path = "sub/hard.bin"; }, "would replace the song"},
      {"the song as a screenshot", [](Options& o) { o.screenshot_path = "./Demo.Vsl"; }, "would replace the song"},
      {"the script", [](Options& o) { o.audio_path = "run.txt"; }, "--wav run.txt would replace the script run.txt"},
      {"two outputs", [](Options& o) { o.audio_path = "out.wav", o.vgm_path = "./out.wav"; },
       "--wav out.wav and --vgm ./out.wav name the same file"},
      {"a script capture and an output", [](Options& o) { o.screenshot_path = "shot.png"; },
       "--screenshot shot.png and the script's screenshot shot.png name the same file"},
      {"the song in the stems' directory", [](Options& o) { o.command_tail = "stems\\channel-01.wav"; },
       "--stems stems would replace the song"},
      {"an output among the stems", [](Options& o) { o.audio_path = "stems/beep.wav"; },
       "--wav stems/beep.wav names a file that --stems stems writes"},
      {"the stems' directory itself", [](Options& o) { o.audio_path = "out.wav", o.stems_dir = "out.wav"; },
       "--stems out.wav: is not a directory"},
  };
  for (const Case& c : cases) {
    Options o = headless();
    o.command_tail = "demo.vsl";
    o.script_path = "run.txt";
    o.stems_dir = "stems";
    c.set(o);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(runHeadless(o), 2) << c.what;
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(c.message), std::string::npos) << c.what << ": " << said;
  }
  const std::vector<uint8_t> song = aSong();
  EXPECT_EQ(readText("demo.vsl"), std::string(song.begin(), song.end()));
  EXPECT_EQ(readText("out.wav"), "an older take");
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"demo.vsl", "out.wav", "run.txt", "stems",
                                                           "stems/CHANNEL-01.WAV", "sub", "sub/hard.bin"}));
}

// The window writes only the I/O log, and checks it the same way before it
// opens.
TEST(SafeOutputs, TheWindowsIoLogNamingTheSongIsAUsageErrorBeforeTheWindowOpens) {
  TempDir dir;
  dir.write("demo.vsl", aSong());
  Options o;
  o.command_tail = "demo.vsl";
  o.io_log_path = "DEMO.VSL";
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(runWindow(o), 2);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("--io-log DEMO.VSL would replace the song"), std::string::npos) << said;
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"demo.vsl"});
}

// A name that holds a link, a device or a directory is refused as an
// output, through an option or a script's capture; the link and what it
// points at stay as they were.
TEST(SafeOutputs, AnOutputNameHoldingALinkOrADeviceIsAUsageErrorAndIsLeftAlone) {
  TempDir dir;
  dir.writeText("victim.txt", "the user's file");
  fs::create_symlink("victim.txt", "shot.png");
  fs::create_symlink("victim.txt", "log.csv");
  fs::create_directory("stems");
  fs::create_symlink("../victim.txt", "stems/channel-01.wav");
  fs::create_symlink("stems", "linked-stems");
  dir.writeText("run.txt", "0.1 textdump log.csv\n");
  struct Case {
    std::function<void(Options&)> set;
    const char* message;
  };
  const std::vector<Case> cases = {
      {[](Options& o) { o.screenshot_path = "shot.png"; }, "--screenshot shot.png: is a symbolic link"},
      {[](Options& o) { o.script_path = "run.txt"; }, "the script's textdump log.csv: is a symbolic link"},
      {[](Options& o) { o.audio_path = "/dev/full"; }, "--wav /dev/full: is not a regular file"},
      {[](Options& o) { o.vgm_path = "stems"; }, "--vgm stems: is a directory"},
      {[](Options& o) { o.stems_dir = "linked-stems"; }, "--stems linked-stems: is a symbolic link"},
  };
  for (const Case& c : cases) {
    Options o = headless();
    c.set(o);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(runHeadless(o), 2) << c.message;
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(c.message), std::string::npos) << said;
  }
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
  EXPECT_EQ(readText("victim.txt"), "the user's file");
  EXPECT_TRUE(fs::is_symlink("shot.png") && fs::is_symlink("log.csv") && fs::is_symlink("stems/channel-01.wav"));
}

// The stems' own names, when something other than a file is put there during
// the run (a directory, or a link to have a stem written through it),
// fail the whole set: no stem takes its name, the others keep theirs, and
// what a link points at keeps its bytes.
TEST(SafeOutputs, StemsAreWrittenAsASetOrNotAtAllAndNeverThroughALink) {
  struct Case {
    const char* what;
    std::function<void()> block;  // puts something other than a file at stems/channel-02.wav
    const char* message;
  };
  const std::vector<Case> cases = {
      {"a directory", [] { fs::create_directory("stems/channel-02.wav"); }, "channel-02.wav"},
      {"a link to the user's file", [] { fs::create_symlink("../victim.txt", "stems/channel-02.wav"); },
       "stems/channel-02.wav: is a symbolic link"},
      {"a dangling link", [] { fs::create_symlink("../made-by-the-link.txt", "stems/channel-02.wav"); },
       "stems/channel-02.wav: is a symbolic link"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("SONG.VSL", buildSongFile(makeSong({{253, 253}, {20, 20}, {65, 67}, {67, 65}, {251, 0}}, 2)));
    dir.writeText("victim.txt", "the user's file");
    fs::create_directory("stems");
    dir.writeText("stems/channel-01.wav", "an older stem");
    Options o = headless();
    o.command_tail = "song.vsl";
    o.stems_dir = "stems";
    // Put there during the run: before it, the name is a usage error
    // (OutputNames' tests).
    HeadlessSession session(o, {});
    bool blocked = false;
    session.setPassObserver([&](Program&, VirtualPc&) {
      if (!blocked) c.block(), blocked = true;
    });
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(session.run(), 0) << c.what;
    EXPECT_TRUE(session.capturesFailed()) << c.what;
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(c.message), std::string::npos) << c.what << ": " << said;
    EXPECT_EQ(readText("stems/channel-01.wav"), "an older stem") << c.what;
    EXPECT_EQ(readText("victim.txt"), "the user's file") << c.what;
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"SONG.VSL", "stems", "stems/channel-01.wav",
                                                             "stems/channel-02.wav", "victim.txt"}))
        << c.what;

    // With the way clear, the whole set replaces the old one.
    fs::remove("stems/channel-02.wav");
    EXPECT_EQ(runHeadless(o), 0) << c.what;
    EXPECT_EQ(readText("stems/channel-01.wav").substr(0, 4), "RIFF");
    EXPECT_EQ(readText("stems/channel-02.wav").substr(0, 4), "RIFF");
    EXPECT_EQ(namesIn("stems"), (std::vector<std::string>{"channel-01.wav", "channel-02.wav"}));
  }
}

// An export that cannot be made ends the run before it starts, and the ones
// made before it leave their names as they were.
TEST(SafeOutputs, AnExportThatCannotBeOpenedLeavesTheEarlierOnesUntouched) {
  TempDir dir;
  dir.writeText("out.wav", "an older take");
  Options o = headless();
  o.audio_path = "out.wav";
  o.io_log_path = "io.csv";
  o.vgm_path = "no-such-dir/out.vgm";
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(runHeadless(o), 1);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("no-such-dir/out.vgm"), std::string::npos) << said;
  EXPECT_EQ(readText("out.wav"), "an older take");
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"out.wav"});
}

// A screenshot that cannot be written (the file size limit stands for a
// full disk) leaves the name and a hard link to it as they were.
TEST(SafeOutputs, AFailedScreenshotLeavesItsNameAndItsLinksAsTheyWere) {
  TempDir dir;
  dir.writeText("keep.png", "the user's picture");
  ASSERT_EQ(link("keep.png", "shot.png"), 0);
  Options o = headless(0.2);
  o.screenshot_path = "shot.png";
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old_limit{};
  getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit limit = old_limit;
  limit.rlim_cur = 64;
  setrlimit(RLIMIT_FSIZE, &limit);
  ::testing::internal::CaptureStderr();
  const int status = runHeadless(o);
  const std::string said = ::testing::internal::GetCapturedStderr();
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(status, 1);
  EXPECT_NE(said.find("shot.png: cannot write the file"), std::string::npos) << said;
  EXPECT_EQ(readText("shot.png"), "the user's picture");
  EXPECT_EQ(readText("keep.png"), "the user's picture");
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"keep.png", "shot.png"}));
}

// SIGINT or SIGTERM mid-run: the run ends at the next pass as if its time
// limit were there, every output whole and consistent, and the status says
// which signal ended it.
TEST(SafeOutputs, ASignalEndsTheRunAtTheNextPassWithEveryOutputComplete) {
  for (int signal_number : {SIGINT, SIGTERM}) {
    TempDir dir;
    dir.write("SONG.VSL", aSong());
    ProgramRun run(600);
    run.options.command_tail = "song.vsl";
    run.options.audio_path = "out.wav";
    run.options.vgm_path = "out.vgm";
    run.options.dro_path = "out.dro";
    run.options.io_log_path = "io.csv";
    run.script = "0.5 mouse 10 10\n";
    uint64_t passes = 0;
    run.session = nullptr;
    std::vector<ScriptEvent> events;
    std::string error;
    ASSERT_TRUE(parseScript(run.script, events, error));
    HeadlessSession session(run.options, events);
    session.setPassObserver([&](Program&, VirtualPc&) {
      if (++passes == 1500) requestHeadlessStop(signal_number);  // 1.5 s into the run
    });
    EXPECT_EQ(session.run(), 128 + signal_number);
    const uint64_t end_us = session.endTimeUs();
    EXPECT_GE(end_us, 1'500'000u);
    EXPECT_LT(end_us, 1'600'000u);

    const std::string wav = readText("out.wav");
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(le32(wav, 4), wav.size() - 8);
    EXPECT_EQ(le32(wav, 40), wav.size() - 44);
    EXPECT_EQ((wav.size() - 44) / 4, end_us * 44100 / 1000000);
    const std::string vgm = readText("out.vgm");
    ASSERT_GT(vgm.size(), 0x80u);
    EXPECT_EQ(le32(vgm, 0x04), vgm.size() - 4);
    EXPECT_EQ(le32(vgm, 0x18), (wav.size() - 44) / 4);  // the same samples
    const std::string dro = readText("out.dro");
    EXPECT_EQ(le32(dro, 0x10), end_us / 1000);
    EXPECT_EQ(readText("io.csv").substr(0, 26), "time,device,register,value");
    // The next run is not ended by the last one's signal.
    Options again = headless(0.1);
    EXPECT_EQ(runHeadless(again), 0);
  }
}

// The same through the program itself, as a user's Ctrl+C or a service
// manager's SIGTERM reaches it: a long run ends promptly, 130 or 143.
TEST(SafeOutputs, ASignalToTheProgramEndsItWithCompleteOutputsAndTheSignalsStatus) {
  const char* given = std::getenv("VORSEL_BINARY");
  if (!given) GTEST_SKIP() << "VORSEL_BINARY is not set";
  const std::string program = fs::absolute(given).string();
  const char* binary = program.c_str();
  for (int signal_number : {SIGINT, SIGTERM}) {
    TempDir dir;
    dir.write("SONG.VSL", aSong());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      execl(binary, binary, "--headless", "--seconds", "100000", "--wav", "out.wav", "--vgm", "out.vgm", "song.vsl",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(child, signal_number);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal_number);
    const std::string wav = readText("out.wav"), vgm = readText("out.vgm");
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(le32(wav, 40), wav.size() - 44);
    ASSERT_GT(vgm.size(), 0x80u);
    EXPECT_EQ(le32(vgm, 0x04), vgm.size() - 4);
    EXPECT_EQ(le32(vgm, 0x18), (wav.size() - 44) / 4);
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"SONG.VSL", "out.vgm", "out.wav"}));
  }
}

// A run started with SIGINT ignored (a shell's background job) keeps it
// ignored: Ctrl+C at the terminal is not meant for it. SIGTERM still ends it.
TEST(SafeOutputs, ASignalTheRunWasStartedWithIgnoredStaysIgnored) {
  const char* given = std::getenv("VORSEL_BINARY");
  if (!given) GTEST_SKIP() << "VORSEL_BINARY is not set";
  const std::string program = fs::absolute(given).string();
  TempDir dir;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGINT, SIG_IGN);
    execl(program.c_str(), program.c_str(), "--headless", "--seconds", "100000", static_cast<char*>(nullptr));
    _exit(127);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(child, SIGINT);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, WNOHANG), 0) << "SIGINT ended the run";
  kill(child, SIGTERM);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
}

}  // namespace
}  // namespace vorsel::testing
