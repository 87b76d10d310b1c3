// SPDX-License-Identifier: LGPL-2.1-or-later
// File/Open: choosing a song in the dialog, loading it, the failure beep
// and key wait, the view back, and the current-file label.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "files/open_dialog.h"
#include "files/open_song.h"
#include "files_fixture.h"
#include "ui/draw.h"
#include "song/song_file.h"

namespace vorsel::testing {
namespace {

// Both corners are inclusive and pixels go row by row. The vector holds no coordinates, so compare
// two only when they cover the same rectangle.
std::vector<uint8_t> region(Vga& vga, int x1, int y1, int x2, int y2) {
  std::vector<uint8_t> pixels;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) pixels.push_back(vga.pixel(x, y));
  return pixels;
}

// The menu bar's label as drawText draws it on a fresh screen.
std::vector<uint8_t> expectedLabel(const std::string& fileName) {
  // A separate machine draws the label, so nothing already on the tested screen can leak into the
  // expectation. Filling the whole box first means that leftover pixels of a longer earlier name
  // make the comparison fail.
  FilesMachine reference;
  fillBox(reference.p, 301, 1, 638, 23, 5);
  drawText(reference.p, "Current File : " + fileName, 302, 10, 1, 1, 15);
  return region(reference.pc.vga(), 301, 1, 638, 23);
}

std::vector<uint8_t> songImage() { return buildSongFile(makeSong({{253, 50}, {69, 70}, {251, 0}}, 2)); }

void writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// An FM key-on is bit 0x20 in a register from 0xB0 to 0xBF: 0x2A written to 0xB3 counts, 0x0A to
// the same register does not. The mask also takes in 0xBD, which is no channel's key register, so
// a count of zero is slightly stricter than "no note started".
bool isKeyOn(const CardEvent& e) { return e.device == CardDevice::Fm && (e.reg & 0xF0) == 0xB0 && (e.value & 0x20); }

// The title is 26 characters long, the width that the gridText calls below read at row 7, column
// 29.
const std::string kTitle = "Open a Vorsel Song (*.VSL)";

TEST(ShortFileName, KeepsTheLastTwelveAfterTheFirstBackslashUpperCased) {
  struct Case {
    std::string text, expected;
  };
  // The cut to twelve characters comes before the cut at the backslash. "C:\SONGS\A.VSL" has 14
  // characters, so it first becomes "\SONGS\A.VSL" and then loses only its leading backslash.
  // Trailing blanks count towards the twelve and are kept.
  for (const Case& c : std::vector<Case>{{"longmi~1.vsl", "LONGMI~1.VSL"},
                                         {"a.vsl       ", "A.VSL       "},
                                         {"C:\\SONGS\\A.VSL", "SONGS\\A.VSL"},
                                         {"C:\\MUSIC\\SONGS\\ABC.VSL", "ABC.VSL"},  // the last 12 are ONGS\\ABC.VSL
                                         {"sub\\x.vsl", "X.VSL"},
                                         {"", ""}})
    EXPECT_EQ(shortFileName(c.text), c.expected) << c.text;
}

class OpenSongTest : public ::testing::Test {
 protected:
  // The old name goes into both the program state and the screen, because the two part ways later:
  // a cancelled or failed open empties CurrentFileName while the pixels still show OLD.VSL.
  OpenSongTest() {
    m.p.CurrentFileName = "OLD.VSL";
    fillBox(m.p, 301, 1, 638, 23, 5);
    drawText(m.p, "Current File : OLD.VSL", 302, 10, 1, 1, 15);
  }
  int16_t open(const std::string& script_text) {
    m.script(script_text, 2.0);
    // No test expects -99, so a command that never returned can't pass for one that returned 0.
    int16_t result = -99;
    EXPECT_TRUE(m.run([&] { result = openSongCommand(m.p); })) << "the command did not end";
    // The label is checked only after this second step, which takes the command's result.
    showOpenResult(m.p, result);
    return result;
  }
  size_t beeps() {
    size_t n = 0;
    for (const CardEvent& e : m.recorder.events) n += e.device == CardDevice::Beep;
    return n;
  }
  // Members are built in this order and destroyed in reverse, so the directory exists before the
  // machine starts and outlasts it.
  TempDir dir;
  FilesMachine m;
};

// The folder's second press comes 0.04 s after the first release, inside the quarter-second
// window. Entering it leaves no list focused, so the first Tab goes to the directories and the
// second to the files, where Enter takes entry 1.
TEST_F(OpenSongTest, ASongFromALongMixedCaseSubdirectoryLoadsWithoutPlaying) {
  std::filesystem::create_directory(dir.path() / "My Song Folder");
  writeBytes(dir.path() / "My Song Folder" / "Long Mixed Song.vsl", songImage());
  // Starting from a nonzero value makes the later check for 0 show that opening a song clears it.
  m.p.Playing = -1;
  // Double-click the folder (entry 3, the second row), then Tab, Tab, Enter.
  const int16_t result = open(
      "0.05 mouse 500 214 left\n0.08 mouse 500 214\n0.12 mouse 500 214 left\n0.15 mouse 500 214\n"
      "0.3 key Tab\n0.31 key Tab\n0.32 key Enter\n");
  EXPECT_EQ(result, 111);
  EXPECT_EQ(m.p.CurrentFileName, "LONGMI~1.VSL");
  EXPECT_EQ(m.p.Playing, 0);
  EXPECT_EQ(m.p.song.channelCount(), 2);
  EXPECT_EQ(m.p.song.channels[1].position, 1);
  EXPECT_EQ(std::count_if(m.recorder.events.begin(), m.recorder.events.end(), isKeyOn), 0);
  EXPECT_EQ(beeps(), 0u);
  EXPECT_EQ(region(m.pc.vga(), 301, 1, 638, 23), expectedLabel("LONGMI~1.VSL"));
  EXPECT_NE(m.gridText(7, 29, 26), kTitle);  // the view is back

  // The next dialog opens where the song was found.
  EXPECT_EQ(m.dosDirectory(), dir.path() / "My Song Folder");
  EXPECT_EQ(std::filesystem::current_path(), dir.path());  // the process's stays
  m.script("0.05 key Esc\n");
  ASSERT_TRUE(m.run([&] { runOpenDialog(m.p, "VSL"); }));
  // Entry 1 is the first file, so the list is read from the song's folder and not from the
  // directory the test began in.
  EXPECT_EQ(m.p.FileList[1], entry("LONGMI~1.VSL"));
}

TEST_F(OpenSongTest, AFileThatDoesNotLoadBeepsOnceWaitsForAKeyAndKeepsTheLabel) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The first case is long enough to hold a signature but has a wrong letter in it; the other two
  // end before one could be complete.
  for (const Case& c : std::vector<Case>{{"bad magic", "Vorsal and more bytes"}, {"empty", ""}, {"one byte", "V"}}) {
    TempDir one;
    // A fresh directory for each case leaves BAD.VSL as the only file, which is what Tab, Tab,
    // Enter relies on.
    m.enter(one.path());
    one.writeText("BAD.VSL", c.bytes);
    const std::vector<uint8_t> label = region(m.pc.vga(), 301, 1, 638, 23);
    // beeps() counts everything recorded so far, so without this the second case would also count
    // the first one's beep.
    m.recorder.events.clear();
    bool dialogShownDuringWait = false;
    m.script("0.05 key Tab\n0.06 key Tab\n0.07 key Enter\n0.6 key Space\n", 2.0);
    // Half a second lies between Enter at 0.07 and Space at 0.6, when the command should be
    // waiting with the dialog still on screen.
    m.at(0.5, [&] { dialogShownDuringWait = m.gridText(7, 29, 26) == kTitle; });
    int16_t result = -99;
    ASSERT_TRUE(m.run([&] { result = openSongCommand(m.p); })) << c.what;
    // The last scripted event is the Space. An earlier clock here would mean the command returned
    // without waiting for it.
    EXPECT_GE(m.host.now_us(), m.host.script.events().back().time_us) << c.what << ": returned before the key";
    showOpenResult(m.p, result);

    EXPECT_EQ(result, 0) << c.what;
    EXPECT_TRUE(dialogShownDuringWait) << c.what;
    EXPECT_EQ(beeps(), 1u) << c.what;
    // The failure path must close the song file too, even when there was nothing in it to read.
    EXPECT_EQ(m.pc.hostFiles().openCount(), 0) << c.what;
    EXPECT_EQ(m.p.CurrentFileName, "") << c.what;
    EXPECT_EQ(region(m.pc.vga(), 301, 1, 638, 23), label) << c.what;
    EXPECT_NE(m.gridText(7, 29, 26), kTitle) << c.what;
  }
}

// Every kind of entry a directory can hold, browsed and a song opened
// through aliases: the tree is exactly as it was afterwards.
TEST_F(OpenSongTest, AHostileTreeIsOnlyReadAndEntered) {
  namespace fs = std::filesystem;
  fs::create_directories(dir.path() / "Deep Dir With Spaces" / "empty");
  // A directory whose name matches the song filter must be listed among the directories, not the
  // files.
  fs::create_directory(dir.path() / "X.VSL");
  writeBytes(dir.path() / "Deep Dir With Spaces" / "Mixed CASE song.vsl", songImage());
  dir.writeText("name with spaces.vsl", "");
  // These two bytes are not valid UTF-8, so the scan has to cope with names that can't be decoded
  // as text.
  dir.writeText("bytes \xFF\xFE.vsl", "V");
  // The next two names differ only in case and become the same name once upper-cased.
  dir.writeText("Twin.vsl", "a");
  dir.writeText("TWIN.VSL", "b");
  // The targets of these links are relative to the directory holding the link. One leads to a real
  // directory, one to nothing and one to itself.
  fs::create_symlink("Deep Dir With Spaces", dir.path() / "dirlink");
  fs::create_symlink("nowhere", dir.path() / "broken.vsl");
  fs::create_symlink("loop.vsl", dir.path() / "loop.vsl");
  auto snapshot = [&] {
    std::vector<std::string> rows;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir.path())) {
      struct stat st {};
      // lstat describes the link itself, so the broken and looping links get rows as well. The
      // iterator does not descend into linked directories by default, and the nanosecond times
      // reveal a rewrite that leaves the size unchanged.
      lstat(e.path().c_str(), &st);
      rows.push_back(e.path().string() + " " + std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                     std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec));
    }
    // Directory iteration has no guaranteed order, so unsorted rows could differ between two
    // snapshots of an unchanged tree.
    std::sort(rows.begin(), rows.end());
    return rows;
  };
  const std::vector<std::string> before = snapshot();

  // Into the link to the deep directory (entry 4: ., .., DEEPDI~1, DIRLINK,
  // X.VSL), into its empty subdirectory and back up by the focused "..",
  // then the song by Tab, Enter.
  const int16_t result = open(
      "0.05 mouse 500 230 left\n0.08 mouse 500 230\n0.11 mouse 500 230 left\n0.14 mouse 500 230\n"
      "0.4 key Tab\n0.41 key Down\n0.42 key Enter\n0.6 key Enter\n0.8 key Tab\n0.81 key Enter\n");
  EXPECT_EQ(result, 111);
  EXPECT_EQ(m.p.CurrentFileName, "MIXEDC~1.VSL");
  // The directory was entered through DIRLINK, yet the path reported is that of the link's target.
  EXPECT_EQ(m.dosDirectory(), dir.path() / "Deep Dir With Spaces");
  EXPECT_EQ(fs::current_path(), dir.path());  // the process's stays
  EXPECT_EQ(snapshot(), before);
}

TEST_F(OpenSongTest, EscapeLoadsNothingAndKeepsTheLabel) {
  // A loadable song is present, so an empty song afterwards comes from the Escape and not from a
  // lack of files.
  writeBytes(dir.path() / "GOOD.VSL", songImage());
  const std::vector<uint8_t> label = region(m.pc.vga(), 301, 1, 638, 23);
  // Escape gives 0 just as a failed load does; the missing beep is what tells them apart.
  EXPECT_EQ(open("0.05 key Esc\n"), 0);
  EXPECT_EQ(m.p.CurrentFileName, "");
  EXPECT_EQ(m.p.song.channelCount(), 0);
  EXPECT_EQ(beeps(), 0u);
  EXPECT_EQ(region(m.pc.vga(), 301, 1, 638, 23), label);
  EXPECT_NE(m.gridText(7, 29, 26), kTitle);
}

// The whole program: FILE, Open, a bad file chosen, a key; the I/O log has
// one beep row.
TEST(OpenSongProgram, ABadFileBeepsOnceInTheIoLog) {
  TempDir dir;
  dir.writeText("BAD.VSL", "Not a song at all");
  ProgramRun run(1.5);
  run.options.io_log_path = (dir.path() / "io.csv").string();
  // The button goes down on the menu bar at y 10, is held down to y 35 and is released there,
  // which opens the dialog before the first Tab at 0.4.
  run.script =
      "0.1 mouse 50 10 left\n0.15 mouse 50 35 left\n0.2 mouse 50 35\n"
      "0.4 key Tab\n0.45 key Tab\n0.5 key Enter\n0.8 key Space\n";
  EXPECT_EQ(run.go(), 0);
  std::ifstream log(dir.path() / "io.csv");
  std::string line;
  int beep_rows = 0;
  while (std::getline(log, line)) beep_rows += line.find(",beep,") != std::string::npos;
  // The count must be exactly one: zero would mean a silent failure, two a repeated beep.
  EXPECT_EQ(beep_rows, 1);
}

TEST(OpenSongProgram, ASongOpenedThroughTheMenuShowsItsLabel) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "Some Songs");
  writeBytes(dir.path() / "Some Songs" / "first.vsl", songImage());
  ProgramRun run(1.5);
  // After the menu, one double-click enters the folder in the second directory row (198 + 16 =
  // 214) and another takes the first file cell. Each second press follows its release by 0.03 s.
  run.script =
      "0.1 mouse 50 10 left\n0.15 mouse 50 35 left\n0.2 mouse 50 35\n"
      "0.4 mouse 500 214 left\n0.43 mouse 500 214\n0.46 mouse 500 214 left\n0.49 mouse 500 214\n"
      "0.7 mouse 160 198 left\n0.73 mouse 160 198\n0.76 mouse 160 198 left\n0.79 mouse 160 198\n";
  EXPECT_EQ(run.go(), 0);
  // The dialog returns names padded to twelve characters, so the nine of FIRST.VSL are followed by
  // three blanks.
  EXPECT_EQ(region(run.pc().vga(), 301, 1, 638, 23), expectedLabel("FIRST.VSL   "));
  EXPECT_EQ(std::count_if(run.recorder.events.begin(), run.recorder.events.end(), isKeyOn), 0);
}

}  // namespace
}  // namespace vorsel::testing
