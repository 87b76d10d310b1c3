// SPDX-License-Identifier: LGPL-2.1-or-later
// A disk that fills up during a run fails the run and leaves every output's
// name as it was, in every audio format, for the stems and for the score
// compiler (the songs of a split MIDI piece too): the output layer sees every
// write the encoders make.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>

#include <csignal>

#include "midi_fixture.h"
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
    if (entry.path().filename() != "filler") names.push_back(entry.path().lexically_relative(dir).string());
  std::sort(names.begin(), names.end());
  return names;
}

// A small file system of its own, filled to `free_bytes` before each run:
// a 1 MiB tmpfs where it can be mounted (as root, as CI runs). Elsewhere the
// child's file size limit stands for it (RLIMIT_FSIZE: writes past it fail
// with EFBIG), so the test runs unprivileged too.
class SmallDisk {
 public:
  explicit SmallDisk(const fs::path& at) : at_(at) {
    fs::create_directory(at_);
    mounted_ = mount("tmpfs", at_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m") == 0;
  }
  ~SmallDisk() {
    if (mounted_) umount2(at_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

  // Fills the disk until only free_bytes are left; returns what the child
  // is to do before it starts (the file size limit, unmounted).
  std::function<void()> fill(uint64_t free_bytes) {
    if (!mounted_)
      return [free_bytes] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{free_bytes, free_bytes};
        setrlimit(RLIMIT_FSIZE, &limit);
      };
    const int fd = open((at_ / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::vector<char> block(4096, 'f');
    for (size_t chunk : {block.size(), size_t(1)})
      while (write(fd, block.data(), chunk) == ssize_t(chunk)) {
      }
    const off_t full = lseek(fd, 0, SEEK_END);
    if (ftruncate(fd, full - off_t(std::min<uint64_t>(free_bytes, uint64_t(full)))) != 0) ADD_FAILURE();
    close(fd);
    return nullptr;
  }
  void empty() { fs::remove(at_ / "filler"); }

 private:
  fs::path at_;
  bool mounted_ = false;
};

TEST(FullDisk, AFailedWriteFailsTheRunAndKeepsTheOldFileInEveryAudioFormatTheStemsAndTheCompiler) {
  const std::string player = playerBinary(), compose = composeBinary();
  if (player.empty()) GTEST_SKIP() << "VORSEL_BINARY is not set";
  TempDir dir;
  const std::string score = std::string(VORSEL_SOURCE_DIR) + "/songs/DEMO.vsc";
  ASSERT_EQ(runProgram({compose, score, "-o", "DEMO.VSL"}).status, 0);
  SmallDisk disk(dir.path() / "F");
  if (!disk.mounted()) std::fprintf(stderr, "no tmpfs here (not root): a file size limit stands for the full disk\n");
  struct Case {
    std::string what;
    std::string old_file;  // in F, holding "precious" before the run
    std::vector<std::string> args;
    uint64_t free_bytes;  // left on the disk when the run starts
  };
  std::vector<Case> cases;
  for (const char* ext : {"wav", "flac", "ogg", "opus", "mp3"}) {
    const std::string out = std::string("out.") + ext;
    cases.push_back({std::string("--audio ") + out, out,
                     {player, "--headless", "--seconds", "8", "--audio", "F/" + out, "DEMO.VSL"}, 16384});
    cases.push_back({std::string("--stems --stems-format ") + ext, std::string("stems/channel-01.") + ext,
                     {player, "--headless", "--seconds", "4", "--stems", "F/stems", "--stems-format", ext, "DEMO.VSL"},
                     0});
  }
  cases.push_back({"--wav, the disk filling up mid-run", "out.wav",
                   {player, "--headless", "--seconds", "30", "--wav", "F/out.wav", "DEMO.VSL"}, 256 * 1024});
  cases.push_back({"vorsel-compose -o", "OUT.VSL", {compose, score, "-o", "F/OUT.VSL"}, 0});
  // A piece --split writes as two songs, LONG1.VSL of 32 kB and LONG2.VSL of
  // 17 kB: on a disk with room for the first alone, neither takes its name.
  // (A file size limit cannot stand for this disk: each song is within it.)
  if (disk.mounted()) {
    SmfTrack long_part;
    for (int k = 0; k < 4000; ++k) long_part.on(60, 1, 60 + k % 12).off(60, 1, 60 + k % 12);
    dir.write("long.mid", smf(0, 480, {long_part.end(0)}));
    cases.push_back({"vorsel-compose --from-midi --split", "LONG1.VSL",
                     {compose, "--from-midi", "long.mid", "--split", "-o", "F/LONG.VSL"}, 40000});
  }
  for (const Case& c : cases) {
    fs::create_directories(dir.path() / "F" / fs::path(c.old_file).parent_path());
    dir.writeText("F/" + c.old_file, "precious");
    const std::vector<std::string> before = namesIn(dir.path() / "F");
    const ProgramResult result = runProgram(c.args, disk.fill(c.free_bytes));
    EXPECT_EQ(result.status, 1) << c.what << ": " << result.stderr_text;
    const size_t said = result.stderr_text.find("cannot write the file");
    EXPECT_NE(said, std::string::npos) << c.what << ": " << result.stderr_text;
    EXPECT_EQ(result.stderr_text.find("cannot write the file", said + 1), std::string::npos)
        << c.what << ": the failure is said more than once: " << result.stderr_text;
    EXPECT_TRUE(readText(dir.path() / "F" / c.old_file) == "precious") << c.what << ": the old file was replaced";
    EXPECT_EQ(namesIn(dir.path() / "F"), before) << c.what << ": a file was left or removed";
    disk.empty();
    const fs::path made = fs::path(c.old_file).parent_path().empty() ? fs::path(c.old_file)
                                                                      : fs::path(c.old_file).parent_path();
    fs::remove_all(dir.path() / "F" / made);
  }
}

}  // namespace
}  // namespace vorsel::testing
