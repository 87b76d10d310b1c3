// SPDX-License-Identifier: LGPL-2.1-or-later
// A run that a signal ended: its status is the signal's only when every
// output was completed; a second signal ends the program at once and takes
// the unfinished outputs' new files with it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "program_runs.h"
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
    names.push_back(entry.path().lexically_relative(dir).string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<uint8_t> aSong() {
  return buildSongFile(makeSong({{253, 253}, {20, 20}, {65, 67}, {67, 65}, {251, 0}}, 2));
}

// The directory of an output removed during the run, then SIGTERM: the run
// fails (status 1, the failure said), and nothing makes the directory again.
TEST(SignalOutputs, ASignalEndedRunWhoseOutputFailedExitsOneAndSaysWhyAndMakesNoDirectoryAgain) {
  struct Case {
    const char* what;
    std::function<void(Options&)> set;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"--wav", [](Options& o) { o.audio_path = "gone/out.wav"; }, "gone/out.wav: "},
      {"--vgm", [](Options& o) { o.vgm_path = "gone/out.vgm"; }, "gone/out.vgm: "},
      {"--stems", [](Options& o) { o.stems_dir = "gone"; }, "gone: the directory went away during the run"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("SONG.VSL", aSong());
    fs::create_directory("gone");
    Options o;
    o.headless = true;
    o.seconds = 30;
    o.command_tail = "song.vsl";
    c.set(o);
    HeadlessSession session(o, {});
    uint64_t passes = 0;
    session.setPassObserver([&](Program&, VirtualPc&) {
      if (++passes != 500) return;
      fs::remove_all("gone");
      requestHeadlessStop(SIGTERM);
    });
    ::testing::internal::CaptureStderr();
    const int status = session.run();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1) << c.what << ": " << said;
    EXPECT_NE(said.find(c.message), std::string::npos) << c.what << ": " << said;
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"SONG.VSL"}) << c.what;
  }
}

// Signals while the stems are being rendered, after the run: the first
// leaves them to be completed, a second ends the program at once: no stem's
// new file is left, and the stems of the run before keep their bytes.
TEST(SignalOutputs, ASecondSignalDuringTheStemsEndsTheProgramAndLeavesNoUnfinishedFile) {
  const std::string player = playerBinary();
  if (player.empty()) GTEST_SKIP() << "VORSEL_BINARY is not set";
  TempDir dir;
  dir.write("SONG.VSL", aSong());
  fs::create_directory("stems");
  dir.writeText("stems/channel-01.wav", "an older stem");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    execl(player.c_str(), player.c_str(), "--headless", "--seconds", "120", "--stems", "stems", "song.vsl",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  auto partFiles = [] {
    int count = 0;
    for (const auto& entry : fs::directory_iterator("stems")) count += entry.path().extension() == ".part";
    return count;
  };
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::seconds(120);
  int status = 0;
  pid_t ended = 0;
  while (partFiles() == 0 && Clock::now() < deadline && (ended = waitpid(child, &status, WNOHANG)) == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(ended, 0) << "the program ended before its stems were begun";
  ASSERT_GT(partFiles(), 0) << "no stem was begun within the deadline";
  // Signals until it ends: the first only asks the finished run to end.
  for (int sent = 0; ended == 0 && Clock::now() < deadline; ++sent) {
    kill(child, SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ended = waitpid(child, &status, WNOHANG);
  }
  ASSERT_EQ(ended, child) << "the signals did not end the program";
  ASSERT_TRUE(WIFSIGNALED(status)) << "exited with " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(namesIn("stems"), std::vector<std::string>{"channel-01.wav"});
  EXPECT_EQ(readText("stems/channel-01.wav"), "an older stem");
}

}  // namespace
}  // namespace vorsel::testing
