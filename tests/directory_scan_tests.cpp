// SPDX-License-Identifier: LGPL-2.1-or-later
// The directory scanner: which entries land in which table, the counts in
// entry 0, the order, the path, and directories that fight back.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>

#include "files/directory_scan.h"
#include "files_fixture.h"

namespace vorsel::testing {
namespace {

// Entry 0 of a table holds the count, so the names start at index 1. The count must stay below
// table.size(), or the end iterator runs past the table.
std::vector<std::string> namesIn(const NameList& table, int count) {
  return std::vector<std::string>(table.begin() + 1, table.begin() + 1 + count);
}

// Unused slots are compared with entry(""), the form a blank name has in the table, not with an
// empty string. The slot at first is included, so callers pass the count plus one.
bool blankFrom(const NameList& table, int first) {
  return std::all_of(table.begin() + first, table.end(), [](const std::string& e) { return e == entry(""); });
}

void touch(const TempDir& dir, const std::string& name) { dir.writeText(name, ""); }

// Members are built in the order they are declared: the temporary directory exists before the
// machine, and p is bound to a machine already built. Keep dir above m and m above p.
class ScanTest : public ::testing::Test {
 protected:
  ScanTest() { m.p.files.ExtFilter = "VSL"; }
  TempDir dir;
  FilesMachine m;
  Program& p = m.p;
};

TEST_F(ScanTest, SongFilesAndDirectoriesGoToTheirTablesSortedWithoutRegardToCase) {
  // MYVSL and VSL have no dot but still end in the three filter characters, so six of these seven
  // names are expected and only notes.txt is left out.
  for (const char* name : {"zeta.vsl", "Alpha.VSL", "beta.Vsl", "notes.txt", "MYVSL", "ABCDEFGH.VSL", "VSL"})
    touch(dir, name);
  std::filesystem::create_directory(dir.path() / "X.VSL");
  std::filesystem::create_directory(dir.path() / "songs");
  std::filesystem::create_directory(dir.path() / "Archive");

  scanDirectory(p);

  // The extension test looks at the last three characters only, and the
  // directory X.VSL has no archive bit.
  EXPECT_EQ(p.files.FileCount, 6);
  EXPECT_EQ(namesIn(p.FileList, 6), (std::vector<std::string>{entry("ABCDEFGH.VSL"), entry("ALPHA.VSL"),
                                                               entry("BETA.VSL"), entry("MYVSL"), entry("VSL"),
                                                               entry("ZETA.VSL")}));
  // The count is kept as text with a leading blank, put through entry() like the names.
  EXPECT_EQ(p.FileList[0], entry(" 6"));
  // The two dot entries count as directories: 2 + 3 created = 5.
  EXPECT_EQ(p.files.DirCount, 5);
  EXPECT_EQ(namesIn(p.DirList, 5),
            (std::vector<std::string>{entry("."), entry(".."), entry("ARCHIVE"), entry("SONGS"), entry("X.VSL")}));
  EXPECT_EQ(p.DirList[0], entry(" 5"));
  EXPECT_TRUE(blankFrom(p.FileList, 7));
  EXPECT_TRUE(blankFrom(p.DirList, 6));
}

TEST_F(ScanTest, TheDotsStayFirstWhenANameSortsBeforeThem) {
  // '!' and '(' come before '.' in ASCII, so sorting the whole table by character would put these
  // two names ahead of the dots. The expected order holds only if the dots are kept out of that
  // comparison.
  for (const char* name : {"!first", "(second)", "zed"}) std::filesystem::create_directory(dir.path() / name);
  scanDirectory(p);
  EXPECT_EQ(namesIn(p.DirList, p.files.DirCount), (std::vector<std::string>{entry("."), entry(".."), entry("!FIRST"),
                                                                             entry("(SECOND)"), entry("ZED")}));
}

TEST_F(ScanTest, ThreeBlanksListEveryFileAndAShrunkDirectoryLeavesNoStaleNames) {
  for (const char* name : {"a.vsl", "b.txt", "c"}) touch(dir, name);
  p.files.ExtFilter = "   ";
  scanDirectory(p);
  EXPECT_EQ(namesIn(p.FileList, p.files.FileCount),
            (std::vector<std::string>{entry("A.VSL"), entry("B.TXT"), entry("C")}));

  std::filesystem::remove(dir.path() / "a.vsl");
  std::filesystem::remove(dir.path() / "b.txt");
  // Both list positions are moved away from 1 so that the checks below can tell a reset from a
  // value that was never touched. With one file left, a top of 10 would lie past the last name.
  p.files.FileTop = 10;
  p.files.DirTop = 4;
  scanDirectory(p);
  EXPECT_EQ(p.files.FileCount, 1);
  EXPECT_EQ(p.FileList[1], entry("C"));
  // Slots 2 and 3 held B.TXT and C after the first scan, so a scan that only wrote the new names
  // would leave them behind.
  EXPECT_TRUE(blankFrom(p.FileList, 2));
  EXPECT_EQ(p.files.FileTop, 1);
  EXPECT_EQ(p.files.DirTop, 1);
}

TEST_F(ScanTest, AnEmptyDirectoryHasOnlyItsDots) {
  scanDirectory(p);
  EXPECT_EQ(p.files.FileCount, 0);
  EXPECT_EQ(p.FileList[0], entry(" 0"));
  EXPECT_TRUE(blankFrom(p.FileList, 1));
  EXPECT_EQ(namesIn(p.DirList, p.files.DirCount), (std::vector<std::string>{entry("."), entry("..")}));
}

TEST_F(ScanTest, NamesBeyondTheTablesAreDropped) {
  // Every number has four digits, so the names sort as text in the same order as their numbers,
  // and each fits 8.3 without needing an alias.
  for (int i = 0; i < 400; ++i) touch(dir, "S" + std::to_string(1000 + i) + ".VSL");
  for (int i = 0; i < 200; ++i) std::filesystem::create_directory(dir.path() / ("D" + std::to_string(1000 + i)));
  scanDirectory(p);
  EXPECT_EQ(p.files.FileCount, 350);
  // The limit of 150 includes the two dots, so at most 148 of the 200 created directories are
  // kept.
  EXPECT_EQ(p.files.DirCount, 150);
  EXPECT_EQ(p.FileList[0], entry(" 350"));
  EXPECT_EQ(p.DirList[0], entry(" 150"));
  // The tables keep their fixed size of the limit plus entry 0, even when names are dropped.
  EXPECT_EQ(p.FileList.size(), 351u);
  EXPECT_EQ(p.DirList.size(), 151u);
  std::vector<std::string> files = namesIn(p.FileList, 350);
  EXPECT_TRUE(std::is_sorted(files.begin(), files.end()));
  // In a sorted list equal names are neighbours, so this finds any name stored twice. Which of the
  // 400 names survive is not checked.
  EXPECT_EQ(std::adjacent_find(files.begin(), files.end()), files.end());
  EXPECT_EQ(p.DirList[1], entry("."));
}

TEST_F(ScanTest, LinksAreFollowedAndTheBrokenOnesLeftOut) {
  touch(dir, "real.vsl");
  std::filesystem::create_directory(dir.path() / "realdir");
  std::filesystem::create_symlink("real.vsl", dir.path() / "link.vsl");
  std::filesystem::create_directory_symlink("realdir", dir.path() / "linkdir");
  // One link has no target and the next points at itself, so neither can be resolved to a file or
  // a directory.
  std::filesystem::create_symlink("gone.vsl", dir.path() / "broken.vsl");
  std::filesystem::create_symlink("loop.vsl", dir.path() / "loop.vsl");
  scanDirectory(p);
  EXPECT_EQ(namesIn(p.FileList, p.files.FileCount), (std::vector<std::string>{entry("LINK.VSL"), entry("REAL.VSL")}));
  EXPECT_EQ(namesIn(p.DirList, p.files.DirCount),
            (std::vector<std::string>{entry("."), entry(".."), entry("LINKDIR"), entry("REALDIR")}));
}

TEST_F(ScanTest, CurrentPathIsTheDriveAndDirectoryCutToForty) {
  m.enter("/");
  scanDirectory(p);
  EXPECT_EQ(p.files.CurrentPath, "C:\\" + std::string(37, ' '));
  EXPECT_EQ(getCurrentDirectory(p, getCurrentDrive(p)), "\\");
  EXPECT_EQ(getCurrentDrive(p), 2);

  std::filesystem::path deep = dir.path() / "aaaaaaaa" / "bbbbbbbb" / "cccccccc" / "dddddddd" / "eeeeeeee";
  std::filesystem::create_directories(deep);
  m.enter(deep);
  // Drive 2 is C here, counting from 0 for A. The directory comes with its leading backslash, so
  // only the drive and colon are put in front.
  const std::string full = "C:" + getCurrentDirectory(p, 2);
  ASSERT_GT(full.size(), 40u);
  // Five levels of one backslash and eight letters make 5 x 9 = 45 characters.
  EXPECT_EQ(full.substr(full.size() - 45), "\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE");
  scanDirectory(p);
  EXPECT_EQ(p.files.CurrentPath, full.substr(0, 40));
  // The listing itself comes from the whole path.
  EXPECT_EQ(p.files.DirCount, 2);
}

TEST_F(ScanTest, EveryEntryInfoFieldAndTheFailureCode) {
  dir.writeText("A.VSL", "12345");
  // 2^31 + 7 = 2147483655 is above the largest signed 32-bit number, so a size read as signed
  // would come out negative.
  std::filesystem::resize_file(dir.path() / "A.VSL", (uint64_t(1) << 31) + 7);
  struct tm local {};
  // The expected date and time are local, so mktime gets a local time, and -1 lets it work out
  // daylight saving itself.
  local.tm_year = 2044 - 1900, local.tm_mon = 0, local.tm_mday = 1, local.tm_isdst = -1;
  struct timespec times[2] = {{mktime(&local), 0}, {mktime(&local), 0}};
  utimensat(AT_FDCWD, (dir.path() / "A.VSL").c_str(), times, 0);

  beginScan(p, "A.VSL", kMaskPlainFiles);
  // Beginning a scan does not search yet. The search runs with the first nextEntry, which is also
  // where a bad path shows up below.
  EXPECT_EQ(p.files.SearchState, kSearchNotStarted);
  EXPECT_EQ(nextEntry(p), "A.VSL");
  DirEntryInfo info = p.files.entryInfo;
  EXPECT_EQ(info.attribute, 32);
  EXPECT_EQ(info.date, "01-01-2044");
  EXPECT_EQ(info.time, "00:00:00");
  EXPECT_EQ(info.size, 2147483655.0);

  EXPECT_EQ(nextEntry(p), "");
  info = p.files.entryInfo;
  // When nextEntry returns an empty name, the attribute field carries the DOS error code instead:
  // 18 for no more files, 3 for a path not found.
  EXPECT_EQ(info.attribute, 18);
  EXPECT_EQ(info.date, "00-00-0000");
  EXPECT_EQ(info.time, "00:00:00");
  EXPECT_EQ(info.size, 2147483655.0);  // kept from the last entry

  beginScan(p, "C:\\NO\\SUCH\\*.*", kMaskPlainFiles);
  EXPECT_EQ(nextEntry(p), "");
  EXPECT_EQ(p.files.entryInfo.attribute, 3);
}

TEST_F(ScanTest, TheMaskRules) {
  touch(dir, "FILE.VSL");
  touch(dir, "RO.VSL");
  // Without write permission the file gets the read-only bit 1 on top of the archive bit 32, so
  // masks 1 and 32 both find it.
  chmod((dir.path() / "RO.VSL").c_str(), 0444);
  std::filesystem::create_directory(dir.path() / "SUB");
  struct Case {
    uint16_t mask;
    std::vector<std::string> names;
  };
  // Adding 16 to 512 does not narrow the listing, while 16 alone leaves just the directories. A
  // mask of 0 lists the same names as 512.
  const std::vector<Case> cases = {
      {512, {".", "..", "FILE.VSL", "RO.VSL", "SUB"}},  // rule 4: no attribute bits in the mask
      {512 | 16, {".", "..", "FILE.VSL", "RO.VSL", "SUB"}},
      {256 | 2, {}},                                     // nothing here lacks every attribute, nothing is hidden
      {16, {".", "..", "SUB"}},
      {1, {"RO.VSL"}},
      {32, {"FILE.VSL", "RO.VSL"}},
      {0, {".", "..", "FILE.VSL", "RO.VSL", "SUB"}},
  };
  for (const Case& c : cases) {
    beginScan(p, "*.*", c.mask);
    std::vector<std::string> names;
    for (std::string n = nextEntry(p); !n.empty(); n = nextEntry(p)) names.push_back(n);
    EXPECT_EQ(names, c.names) << "mask " << c.mask;
    // Each scan ends with code 18, also the one that finds no name at all.
    EXPECT_EQ(p.files.entryInfo.attribute, 18);
  }
}

TEST(SortNameList, ComparesAllTwelveCharactersUpperCased) {
  NameList table(11, entry(""));
  const std::vector<std::string> unsorted = {"b", "AB", "ABC", "_X", "!Y", "..", ".", "a~1", "A", "-Z"};
  for (size_t i = 0; i < unsorted.size(); ++i) table[i + 1] = entry(unsorted[i]);
  // sortNameList takes the number of names from the text in entry 0, so the count must be there
  // before the call.
  table[0] = entry(" 10");
  // Upper-casing applies to the comparison alone: a~1 and b keep their case in the result. The
  // second character decides among the names in A: blank, then B, then ~.
  sortNameList(table);
  // The dot sorts after ! and -, before the letters, and '_' after them; a
  // blank sorts before every character.
  EXPECT_EQ(table, (NameList{entry(" 10"), entry("!Y"), entry("-Z"), entry("."), entry(".."), entry("A"), entry("AB"),
                             entry("ABC"), entry("a~1"), entry("b"), entry("_X")}));
}

TEST(SortNameList, SortsOnlyUpToTheCount) {
  // The count of 2 covers Z and Y. B and A would sort ahead of them but lie beyond the count and
  // must not move.
  NameList table = {entry(" 2"), entry("Z"), entry("Y"), entry("B"), entry("A")};
  sortNameList(table);
  EXPECT_EQ(table, (NameList{entry(" 2"), entry("Y"), entry("Z"), entry("B"), entry("A")}));
  NameList empty = {entry(" 0"), entry("")};
  sortNameList(empty);
  EXPECT_EQ(empty[1], entry(""));
}

}  // namespace
}  // namespace vorsel::testing
