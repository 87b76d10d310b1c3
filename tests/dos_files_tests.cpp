// SPDX-License-Identifier: LGPL-2.1-or-later
// The DOS directory services over the host file system: what find-first and
// find-next leave in the disk transfer area, the aliases of long names, and
// the current directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "machine/dos_files.h"
#include "test_support.h"

namespace vorsel::testing {
namespace {

// One directory entry copied out of the transfer area, with time and date still in their packed
// DOS form.
struct Listed {
  std::string name;
  int attribute;
  uint16_t time, date;
  uint32_t size;
};

// Words lie in the transfer area low byte first, whatever the byte order of the host.
uint16_t wordAt(const uint8_t* dta, int at) { return uint16_t(dta[at] | dta[at + 1] << 8); }

Listed fromDta(const uint8_t* dta) {
  Listed l{std::string(reinterpret_cast<const char*>(dta + dos::kDtaName)), dta[dos::kDtaAttribute],
           wordAt(dta, dos::kDtaTime), wordAt(dta, dos::kDtaDate), 0};
  // The high word is widened to unsigned before the shift, so sizes from 2^31 up do not pass
  // through a signed int.
  l.size = uint32_t(wordAt(dta, dos::kDtaSize)) | uint32_t(wordAt(dta, dos::kDtaSize + 2)) << 16;
  return l;
}

// Each entry is copied before findNext is called, as the next result goes to the same transfer
// area. A failed findFirst also gives an empty list, and only end_code tells the reasons apart.
std::vector<Listed> listAll(DosFiles& dos, const std::string& pattern, uint16_t* end_code = nullptr) {
  std::vector<Listed> out;
  uint16_t error = dos.findFirst(pattern, 255);
  while (error == dos::kOk) {
    out.push_back(fromDta(dos.diskTransferArea()));
    error = dos.findNext();
  }
  if (end_code) *end_code = error;
  return out;
}

std::vector<std::string> namesOf(const std::vector<Listed>& listed) {
  std::vector<std::string> names;
  for (const Listed& l : listed) names.push_back(l.name);
  return names;
}

// The marker returned for a name that does not open differs from the empty string an empty file
// gives. At most 64 bytes are read, so test contents must stay shorter than that.
std::string readAll(DosFiles& dos, const std::string& name) {
  uint16_t handle;
  if (dos.open(name, handle) != dos::kOk) return "<not opened>";
  uint8_t buffer[64];
  uint32_t got = 0;
  dos.read(handle, buffer, sizeof buffer, got);
  dos.close(handle);
  return std::string(reinterpret_cast<char*>(buffer), got);
}

std::string cwd() { return std::filesystem::current_path().string(); }

// Takes local time and sets access and modification time alike. It returns void because ASSERT_EQ
// can only be used in such a function; a failure there leaves this helper, not the calling test.
void setModified(const std::filesystem::path& path, int year, int month, int day, int hour, int minute, int second) {
  struct tm local {};
  local.tm_year = year - 1900, local.tm_mon = month - 1, local.tm_mday = day;
  local.tm_hour = hour, local.tm_min = minute, local.tm_sec = second, local.tm_isdst = -1;
  struct timespec times[2] = {{mktime(&local), 0}, {mktime(&local), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(DosSearch, ListsDotsFirstThenFilesAndDirectoriesFollowingLinks) {
  TempDir dir;
  dir.writeText("song.vsl", "0123456789");
  dir.writeText("My Long Song.vsl", "long");
  dir.writeText("ro.vsl", "r");
  chmod((dir.path() / "ro.vsl").c_str(), 0444);
  std::filesystem::create_directory(dir.path() / "sub");
  std::filesystem::create_symlink("song.vsl", dir.path() / "tofile");
  std::filesystem::create_directory_symlink("sub", dir.path() / "todir");
  std::filesystem::create_symlink("nothing", dir.path() / "broken");
  std::filesystem::create_symlink("loop", dir.path() / "loop");
  // A pipe is neither a regular file nor a directory, and like the two unresolvable links it is
  // absent from the expected names.
  ASSERT_EQ(mkfifo((dir.path() / "pipe").c_str(), 0644), 0);

  DosFiles dos;
  uint16_t end = 0;
  std::vector<Listed> listed = listAll(dos, "*.*", &end);
  EXPECT_EQ(namesOf(listed), (std::vector<std::string>{".", "..", "MYLONG~1.VSL", "RO.VSL", "SONG.VSL", "SUB",
                                                        "TODIR", "TOFILE"}));
  EXPECT_EQ(end, dos::kNoMoreFiles);
  // Asking again after the end gives the same code and does not restart the search.
  EXPECT_EQ(dos.findNext(), dos::kNoMoreFiles);
  std::vector<int> attributes;
  for (const Listed& l : listed) attributes.push_back(l.attribute);
  // The values follow the order of the names above: 16 is a directory, 32 the archive bit, and 33
  // adds read-only for RO.VSL.
  EXPECT_EQ(attributes, (std::vector<int>{16, 16, 32, 33, 32, 16, 16, 32}));
  EXPECT_EQ(listed[4].size, 10u);
  EXPECT_EQ(listed[7].size, 10u);  // the link's target
  EXPECT_EQ(listed[5].size, 0u);
}

TEST(DosSearch, TheTransferAreaHoldsDateTimeAndSizeAtTheirOffsets) {
  TempDir dir;
  struct Case {
    const char* name;
    int year, month, day, hour, minute, second;
    uint64_t size;
    uint16_t date, time;
    uint32_t listed_size;
  };
  // A date is (year - 1980) << 9 | month << 5 | day, a time hour << 11 | minute << 5 | second / 2.
  // For B1999 that is 19, 12 and 31, and second 59 is stored as 29. Sizes too big for 32 bits are
  // listed as 0xFFFFFFFF, as with the 5 GiB file.
  const std::vector<Case> cases = {
      {"A2044", 2044, 1, 1, 0, 0, 0, 0, (64 << 9) | (1 << 5) | 1, 0, 0},
      {"B1999", 1999, 12, 31, 23, 59, 59, 1, (19 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29, 1},
      {"C1975", 1975, 6, 1, 12, 0, 0, 2, (1 << 5) | 1, 0, 2},  // before 1980: the earliest DOS date
      {"D2GIB", 2000, 2, 29, 1, 2, 4, (uint64_t(1) << 31) + 5, (20 << 9) | (2 << 5) | 29, (1 << 11) | (2 << 5) | 2,
       0x80000005u},
      {"E5GIB", 2000, 2, 29, 1, 2, 4, uint64_t(5) << 30, (20 << 9) | (2 << 5) | 29, (1 << 11) | (2 << 5) | 2,
       0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    dir.writeText(c.name, "");
    std::filesystem::resize_file(dir.path() / c.name, c.size);  // sparse
    // The time is set last, since writing and resizing the file change its modification time.
    setModified(dir.path() / c.name, c.year, c.month, c.day, c.hour, c.minute, c.second);
  }
  DosFiles dos;
  for (const Case& c : cases) {
    ASSERT_EQ(dos.findFirst(c.name, 255), dos::kOk) << c.name;
    Listed l = fromDta(dos.diskTransferArea());
    EXPECT_EQ(l.name, c.name);
    EXPECT_EQ(l.date, c.date) << c.name;
    EXPECT_EQ(l.time, c.time) << c.name;
    EXPECT_EQ(l.size, c.listed_size) << c.name;
    // All the names in the table have five characters, so the terminator is expected at offset 5.
    EXPECT_EQ(dos.diskTransferArea()[dos::kDtaName + 5], 0) << "NUL-terminated";
  }
}

TEST(DosSearch, ErrorCodesAndAttributeFiltering) {
  TempDir dir;
  dir.writeText("SONG.VSL", "x");
  std::filesystem::create_directory(dir.path() / "SUB");
  DosFiles dos;
  EXPECT_EQ(dos.findNext(), dos::kNoMoreFiles);  // no search yet
  EXPECT_EQ(dos.findFirst("C:\\NO\\SUCH\\*.*", 255), dos::kPathNotFound);
  // A file used as a directory counts as a bad path, not as a missing file.
  EXPECT_EQ(dos.findFirst("SONG.VSL\\*.*", 255), dos::kPathNotFound);
  // A plain name that is missing gives file not found, while a wildcard without a match gives no
  // more files.
  EXPECT_EQ(dos.findFirst("NOSUCH.VSL", 255), dos::kFileNotFound);
  EXPECT_EQ(dos.findFirst("*.XYZ", 255), dos::kNoMoreFiles);
  EXPECT_EQ(namesOf(listAll(dos, "*.VSL")), std::vector<std::string>{"SONG.VSL"});
  EXPECT_EQ(namesOf(listAll(dos, "S?B")), std::vector<std::string>{"SUB"});
  // Without the directory bit, directories are not found.
  std::vector<std::string> plain;
  // The dots carry the directory bit too, so they disappear together with SUB. The archive bit of
  // SONG.VSL does not keep it out, although the mask is 0.
  for (uint16_t e = dos.findFirst("*.*", 0); e == dos::kOk; e = dos.findNext())
    plain.push_back(fromDta(dos.diskTransferArea()).name);
  EXPECT_EQ(plain, std::vector<std::string>{"SONG.VSL"});
}

TEST(DosSearch, TheRootListsItsDotsToo) {
  DosFiles dos;
  std::vector<Listed> listed = listAll(dos, "C:\\*.*");
  // The indexing below needs the two dots, and at least one real entry must follow them.
  ASSERT_GE(listed.size(), 3u);
  EXPECT_EQ(listed[0].name, ".");
  EXPECT_EQ(listed[1].name, "..");
  EXPECT_EQ(listed[1].attribute, 16);
  std::vector<std::string> names = namesOf(listed);
  // The root of drive C is the root of the host, so its tmp directory shows up in upper case.
  EXPECT_NE(std::find(names.begin(), names.end(), "TMP"), names.end());
}

TEST(DosNames, EveryListedNameOpensItsOwnFile) {
  TempDir dir;
  // These two names are the same in upper case, so the host file system must tell case apart.
  // CASE.VSL keeps its name and Case.vsl gets the alias CASE~1.VSL.
  dir.writeText("Case.vsl", "mixed");
  dir.writeText("CASE.VSL", "upper");
  dir.writeText("My Long Song.vsl", "long");
  // Each of the two leading bytes becomes an underscore, so the base is __SONG, followed by ~1.
  dir.writeText("\xFF\xFEsong.vsl", "not utf-8");
  dir.writeText("ABCDEFGH.VSL", "twelve");
  DosFiles dos;
  std::vector<std::string> names = namesOf(listAll(dos, "*.*"));
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "ABCDEFGH.VSL", "CASE.VSL", "CASE~1.VSL", "MYLONG~1.VSL",
                                             "__SONG~1.VSL"}));
  EXPECT_EQ(readAll(dos, "CASE.VSL"), "upper");
  EXPECT_EQ(readAll(dos, "case~1.vsl"), "mixed");
  EXPECT_EQ(readAll(dos, "MYLONG~1.VSL"), "long");
  EXPECT_EQ(readAll(dos, "__SONG~1.VSL    "), "not utf-8");  // the dialog's padding blanks
  EXPECT_EQ(readAll(dos, "MY LONG SONG.VSL"), "long");        // a long name typed in any case
  EXPECT_EQ(readAll(dos, "ABCDEFGH.VSL"), "twelve");
  EXPECT_EQ(readAll(dos, "C:" + dir.path().string() + "/abcdefgh.vsl"), "twelve");
  // Only one name has this basis, so number 2 was never given out and must not open anything.
  EXPECT_EQ(readAll(dos, "MYLONG~2.VSL"), "<not opened>");
}

TEST(DosNames, AnAliasStaysWhileTheDirectoryGainsNames) {
  TempDir dir;
  dir.writeText("vorsel long b", "b");
  DosFiles dos;
  // Index 2 is the first entry after the two dots.
  EXPECT_EQ(namesOf(listAll(dos, "*.*"))[2], "VORSEL~1");
  dir.writeText("vorsel long a", "a");
  // The new file finds number 1 taken and gets 2, yet it is listed first: the order follows the
  // host names, not the aliases.
  EXPECT_EQ(namesOf(listAll(dos, "*.*")), (std::vector<std::string>{".", "..", "VORSEL~2", "VORSEL~1"}));
  EXPECT_EQ(readAll(dos, "VORSEL~1"), "b");
  // A new session numbers the unchanged directory in sorted order.
  DosFiles fresh;
  EXPECT_EQ(readAll(fresh, "VORSEL~1"), "a");
  EXPECT_EQ(readAll(fresh, "VORSEL~2"), "b");
}

TEST(DosDirectories, ChangeAndReportTheDosDirectoryWhileTheProcesssStaysPut) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "Long Directory Name" / "inner");
  std::filesystem::create_directory_symlink("Long Directory Name", dir.path() / "link");
  dir.writeText("file.vsl", "");
  DosFiles dos;
  EXPECT_EQ(dos.currentDrive(), 2);

  std::string path;
  // Here drive 0 means the current drive and 3 means C, whereas currentDrive counts from 0 and
  // reports C as 2. Drive 1 is A, which is refused further down.
  ASSERT_EQ(dos.currentDirectory(0, path), dos::kOk);
  const std::string start = path;
  EXPECT_NE(start.find("TMP\\"), std::string::npos) << start;
  EXPECT_NE(start[0], '\\');

  ASSERT_EQ(dos.changeDirectory("LONGDI~1"), dos::kOk);
  EXPECT_EQ(dos.currentHostDirectory(), (dir.path() / "Long Directory Name").string());
  ASSERT_EQ(dos.currentDirectory(3, path), dos::kOk);
  EXPECT_EQ(path, start + "\\LONGDI~1");
  ASSERT_EQ(dos.changeDirectory("inner"), dos::kOk);
  ASSERT_EQ(dos.changeDirectory("..\\.."), dos::kOk);
  EXPECT_EQ(dos.currentHostDirectory(), dir.path().string());
  // A forward slash separates as well as a backslash, and case does not matter. The host directory
  // reported afterwards is the link's target, not the path through the link.
  ASSERT_EQ(dos.changeDirectory("LINK/INNER"), dos::kOk);
  EXPECT_EQ(dos.currentHostDirectory(), (dir.path() / "Long Directory Name" / "inner").string());
  ASSERT_EQ(dos.changeDirectory("C:\\" + start), dos::kOk);
  EXPECT_EQ(dos.currentHostDirectory(), dir.path().string());

  EXPECT_EQ(dos.changeDirectory("NOSUCH"), dos::kPathNotFound);
  EXPECT_EQ(dos.changeDirectory("FILE.VSL"), dos::kPathNotFound);
  EXPECT_EQ(dos.changeDirectory("D:\\"), dos::kPathNotFound);
  EXPECT_EQ(dos.currentDirectory(1, path), dos::kInvalidDrive);
  // None of the failed changes above has moved the current directory.
  EXPECT_EQ(dos.currentHostDirectory(), dir.path().string());

  ASSERT_EQ(dos.changeDirectory("C:\\"), dos::kOk);
  ASSERT_EQ(dos.changeDirectory(".."), dos::kOk);  // the root's parent is the root
  EXPECT_EQ(dos.currentHostDirectory(), "/");
  ASSERT_EQ(dos.currentDirectory(0, path), dos::kOk);
  EXPECT_EQ(path, "");
  // The process's own current directory never moved.
  EXPECT_EQ(cwd(), dir.path().string());
}

// A current directory deeper than the host's path limit (PATH_MAX): made
// and left one relative step at a time, as only that works there.
class DeepDirectory {
 public:
  // EXPECT is used because ASSERT returns from its function and cannot stand in a constructor.
  explicit DeepDirectory(int levels) {
    for (int i = 0; i < levels; ++i) {
      EXPECT_EQ(mkdir(kName.c_str(), 0755), 0);
      EXPECT_EQ(chdir(kName.c_str()), 0);
    }
    levels_ = levels;
  }
  // The process must still be in the deepest directory when this runs. Each step goes up one level
  // and then removes the directory just left, so no long path is ever needed.
  ~DeepDirectory() {
    for (const auto& entry : std::filesystem::directory_iterator("."))  // the deepest level's files
      std::filesystem::remove_all(entry.path());
    for (int i = 0; i < levels_; ++i) {
      EXPECT_EQ(chdir(".."), 0);
      std::filesystem::remove_all(kName);
    }
  }
  // 200 characters are within the usual limit of 255 for one name, so only the whole path is too
  // long.
  inline static const std::string kName = std::string(200, 'd');

 private:
  int levels_ = 0;
};

TEST(DosDirectories, ACurrentDirectoryLongerThanTheHostsPathLimitWorksLikeAnyOther) {
  TempDir dir;
  {
    DeepDirectory deep(25);  // 25 x 201 bytes, past the 4096 of PATH_MAX
    std::ofstream("song.vsl") << "Vorsel";
    ASSERT_EQ(mkdir("sub", 0755), 0);
    std::ofstream("sub/inner.vsl") << "x";
    DosFiles dos;
    std::string path;
    ASSERT_EQ(dos.currentDirectory(0, path), dos::kOk);
    // Each level adds a backslash and the eight characters of DDDDDD~1, so 25 levels alone give
    // 225.
    EXPECT_GT(path.size(), 25u * 8);
    EXPECT_EQ(path.substr(path.size() - 9), "\\DDDDDD~1");
    const std::vector<Listed> listed = listAll(dos, "*.*");
    std::vector<std::string> names;
    for (const Listed& l : listed) names.push_back(l.name);
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "SONG.VSL", "SUB"}));
    uint16_t handle = 0;
    ASSERT_EQ(dos.open("SONG.VSL", handle), dos::kOk);
    EXPECT_EQ(dos.close(handle), dos::kOk);
    ASSERT_EQ(dos.changeDirectory("SUB"), dos::kOk);
    EXPECT_EQ(listAll(dos, "*.VSL").size(), 1u);
    ASSERT_EQ(dos.changeDirectory(".."), dos::kOk);
    // The first step up leaves SUB, and this one leaves the deepest level itself, so that the next
    // change has to enter it again by its alias.
    ASSERT_EQ(dos.changeDirectory(".."), dos::kOk);
    ASSERT_EQ(dos.changeDirectory("DDDDDD~1"), dos::kOk);
    EXPECT_EQ(listAll(dos, "SONG.VSL").size(), 1u);
    // This path is relative to the process, which is still in the deepest directory, as the
    // changes made through dos do not move it.
    std::filesystem::remove("sub/inner.vsl");

    // The player there: the song named on its command line plays.
    const std::vector<uint8_t> song = buildSongFile(makeSong({{253}, {20}, {65}, {251}}, 3));
    // Replaces the text written to song.vsl earlier with a real song of three channels.
    std::ofstream("song.vsl", std::ios::binary).write(reinterpret_cast<const char*>(song.data()), long(song.size()));
    ProgramRun run(0.3);
    run.options.command_tail = "song.vsl";
    std::vector<ScriptEvent> none;
    HeadlessSession session(run.options, none);
    int channels = 0;
    // The observer must be set before run. It stores the channel count at each call, so the last
    // value is left, and the initial 0 would show that no song was loaded.
    session.setPassObserver([&](Program& p, VirtualPc&) { channels = p.song.channelCount(); });
    session.run();
    EXPECT_EQ(channels, 3);
  }
}

}  // namespace
}  // namespace vorsel::testing
