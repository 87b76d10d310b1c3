// SPDX-License-Identifier: LGPL-2.1-or-later
// The one way the player writes a file: beside its name, renamed over it only
// when whole; never through a link, never over anything but a regular file,
// and a failure removes only the file it made.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "captures/output_file.h"
#include "test_support.h"

namespace vorsel::testing {
namespace {

namespace fs = std::filesystem;

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The names in the directory, sorted.
std::vector<std::string> namesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(OutputFile, TheTargetKeepsItsOldBytesUntilTheCommitThenHoldsTheWholeNewFile) {
  TempDir dir;
  dir.writeText("song.wav", "old contents");
  OutputFile out;
  std::string error;
  ASSERT_TRUE(out.create("song.wav", error)) << error;
  out.write("new ");
  out.write(std::string(200000, 'x'));  // past the buffer
  EXPECT_EQ(readText("song.wav"), "old contents");
  EXPECT_EQ(namesIn(dir.path()).size(), 2u);  // the new file beside it
  const char header[] = "NEW";
  out.writeAt(0, header, 3);
  ASSERT_TRUE(out.commit(error)) << error;
  EXPECT_EQ(readText("song.wav"), "NEW " + std::string(200000, 'x'));
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"song.wav"});
}

TEST(OutputFile, AnAbandonedOrDestroyedFileLeavesTheTargetAndRemovesOnlyItsOwnFile) {
  TempDir dir;
  dir.writeText("keep.png", "the user's picture");
  dir.writeText("other.txt", "unrelated");
  for (bool destroy : {false, true}) {
    auto out = std::make_unique<OutputFile>();
    std::string error;
    ASSERT_TRUE(out->create("keep.png", error)) << error;
    out->write("half a picture");
    if (destroy)
      out.reset();
    else
      out->abandon();
    EXPECT_EQ(readText("keep.png"), "the user's picture");
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"keep.png", "other.txt"}));
  }
  // A new name that was never completed does not appear at all.
  {
    OutputFile out;
    std::string error;
    ASSERT_TRUE(out.create("never.wav", error)) << error;
  }
  EXPECT_FALSE(fs::exists("never.wav"));
}

// A link, a device, a directory or a FIFO under the name is refused before
// anything is written, and stays exactly what it was.
TEST(OutputFile, ANameHoldingALinkADeviceADirectoryOrAFifoIsRefusedAndLeftAlone) {
  TempDir dir;
  dir.writeText("precious.vsl", "song bytes");
  fs::create_symlink("precious.vsl", "link.wav");
  fs::create_symlink("missing-target", "dangling.wav");
  fs::create_directory("folder.png");
  ASSERT_EQ(mkfifo("pipe.vgm", 0600), 0);
  struct Case {
    const char* name;
    const char* reason;
  };
  const Case cases[] = {{"link.wav", "symbolic link"},     {"dangling.wav", "symbolic link"},
                        {"folder.png", "is a directory"},  {"pipe.vgm", "not a regular file"},
                        {"/dev/null", "not a regular file"}, {"folder.png/", "is a directory"}};
  for (const Case& c : cases) {
    OutputFile out;
    std::string error;
    EXPECT_FALSE(out.create(c.name, error)) << c.name;
    EXPECT_NE(error.find(c.name), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(unsuitableOutputReason(c.name).empty(), false) << c.name;
  }
  EXPECT_EQ(readText("precious.vsl"), "song bytes");
  EXPECT_TRUE(fs::is_symlink("link.wav"));
  EXPECT_TRUE(fs::is_symlink("dangling.wav"));
  EXPECT_FALSE(fs::exists("missing-target"));
  EXPECT_TRUE(fs::is_directory("folder.png"));
  EXPECT_TRUE(fs::is_fifo("pipe.vgm"));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"dangling.wav", "folder.png", "link.wav", "pipe.vgm",
                                                           "precious.vsl"}));
}

// Something put under the name while the file was written is not replaced.
TEST(OutputFile, ALinkPutUnderTheNameWhileWritingIsNotReplaced) {
  TempDir dir;
  dir.writeText("victim.txt", "keep me");
  OutputFile out;
  std::string error;
  ASSERT_TRUE(out.create("capture.txt", error)) << error;
  out.write("capture");
  fs::create_symlink("victim.txt", "capture.txt");
  EXPECT_FALSE(out.commit(error));
  EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
  EXPECT_EQ(readText("victim.txt"), "keep me");
  EXPECT_TRUE(fs::is_symlink("capture.txt"));
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"capture.txt", "victim.txt"}));
}

// A write that fails (here the file size limit, as a full disk would) fails
// the commit with the reason, and the target keeps what it held.
TEST(OutputFile, AFailedWriteFailsTheCommitAndLeavesTheTargetAsItWas) {
  TempDir dir;
  dir.writeText("big.wav", "earlier take");
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old_limit{};
  getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit limit = old_limit;
  limit.rlim_cur = 100000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  OutputFile out;
  std::string error;
  const bool created = out.create("big.wav", error);
  out.write(std::string(300000, 'a'));
  const bool committed = created && out.commit(error);
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  ASSERT_TRUE(created) << error;
  EXPECT_FALSE(committed);
  EXPECT_NE(error.find("big.wav: cannot write the file"), std::string::npos) << error;
  EXPECT_EQ(readText("big.wav"), "earlier take");
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"big.wav"});
}

// The replacement is no more readable than the file it replaces; a hard
// link elsewhere keeps the old contents (the name is replaced, not the file).
TEST(OutputFile, TheReplacementKeepsTheTargetsPermissionsAndDoesNotWriteThroughAHardLink) {
  TempDir dir;
  dir.writeText("private.csv", "secret");
  ASSERT_EQ(chmod("private.csv", 0600), 0);
  ASSERT_EQ(link("private.csv", "elsewhere.csv"), 0);
  OutputFile out;
  std::string error;
  ASSERT_TRUE(out.create("private.csv", error)) << error;
  struct stat st {};
  ASSERT_EQ(stat(out.temporaryPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  out.write("new log");
  ASSERT_TRUE(out.commit(error)) << error;
  ASSERT_EQ(stat("private.csv", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(readText("private.csv"), "new log");
  EXPECT_EQ(readText("elsewhere.csv"), "secret");
}

TEST(OutputFile, AMissingDirectoryFailsAtCreateNamingTheTarget) {
  TempDir dir;
  OutputFile out;
  std::string error;
  EXPECT_FALSE(out.create("no-such-dir/shot.png", error));
  EXPECT_NE(error.find("no-such-dir/shot.png"), std::string::npos) << error;
  EXPECT_FALSE(out.isOpen());
  EXPECT_TRUE(namesIn(dir.path()).empty());
}

}  // namespace
}  // namespace vorsel::testing
