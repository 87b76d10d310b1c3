// The reasons the frontends give for a song that does not load, where a
// dropped file and the command line differ: a version of 0 or less loads,
// but an open (a drop) counts it a failure, and the program beeps.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vorsel::testing
