// SPDX-License-Identifier: LGPL-2.1-or-later
// The reasons the frontends give for a song that does not load, where a
// dropped file and the command line differ: a version of 0 or less loads,
// but an open (a drop) counts it a failure, and the program beeps.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "frontends/song_check.h"
#include "test_support.h"

namespace vorsel::testing {
namespace {

TEST(SongCheck, AVersionOfZeroOrLessFailsADropButPlaysFromTheCommandLine) {
  TempDir dir;
  struct Case {
    float version;
    const char* drop_reason;
  };
  const Case cases[] = {
      {0.0f, "version 0 is no version this player opens"},
      {-1.0f, "version -1 is no version this player opens"},
      {0.004f, "version 0.004 is no version this player opens"},  // 0.4 hundredths: rounds to 0
      {0.01f, ""},
      {1.11f, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    dir.write("SONG.VSL", buildSongFile(makeSong({{65, 66}}, 2, c.version)));
    EXPECT_EQ(songLoadProblem((dir.path() / "SONG.VSL").string(), true), c.drop_reason);
    EXPECT_EQ(songLoadProblem((dir.path() / "SONG.VSL").string(), false), "");
    EXPECT_EQ(commandTailSongProblem("  song.vsl"), "");
  }
}

TEST(SongCheck, TheCommandTailIsFoundAsTheProgramFindsIt) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "Sub Dir");
  dir.write("Sub Dir/My Song.vsl", buildSongFile(makeSong({{65}}, 1)));
  EXPECT_EQ(commandTailSongProblem(""), "");  // no song named
  EXPECT_EQ(commandTailSongProblem("nothere.vsl"), "not found");
  EXPECT_EQ(commandTailSongProblem("sub dir"), "a directory, not a song");  // long names are found too
  EXPECT_EQ(commandTailSongProblem("subdir~1\\mysong~1.vsl"), "");
}

// A current directory deeper than the host takes in one path (PATH_MAX):
// the song the command tail names is found and checked as the program finds
// and loads it, so the run says nothing about it.
TEST(SongCheck, TheCommandTailsSongIsFoundInACurrentDirectoryLongerThanAPath) {
  TempDir dir;
  const std::string component(200, 'd');
  int depth = 0;
  while (std::filesystem::current_path().string().size() <= 5000) {
    ASSERT_EQ(mkdir(component.c_str(), 0755), 0);
    ASSERT_EQ(chdir(component.c_str()), 0);
    ++depth;
  }
  {
    std::ofstream("demo.vsl", std::ios::binary) << std::string(120, '\0');  // no song, but there
  }
  const std::vector<uint8_t> song = buildSongFile(makeSong({{253}, {20}, {65}, {251}}, 1));
  std::ofstream("song.vsl", std::ios::binary).write(reinterpret_cast<const char*>(song.data()), std::streamsize(song.size()));
  EXPECT_EQ(commandTailSongProblem("song.vsl"), "");
  EXPECT_EQ(commandTailSongProblem("demo.vsl"), "not a song: it does not begin with \"" + std::string(kSongMagic) + "\"");
  EXPECT_EQ(commandTailSongProblem("none.vsl"), "not found");
  // Taken down level by level: no path to it is short enough at once.
  unlink("demo.vsl");
  unlink("song.vsl");
  for (; depth > 0; --depth) {
    ASSERT_EQ(chdir(".."), 0);
    ASSERT_EQ(rmdir(component.c_str()), 0);
  }
}

}  // namespace
}  // namespace vorsel::testing
