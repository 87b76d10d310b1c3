// SPDX-License-Identifier: LGPL-2.1-or-later
// The open-file dialog driven by scripts against temporary trees: focus,
// keys, scrolling, double-clicks in virtual time, and the ways out.
#include <gtest/gtest.h>

#include "files/open_dialog.h"
#include "files_fixture.h"

namespace vorsel::testing {
namespace {

// Pixel positions inside the dialog's regions.
std::string gridCell(int column, int row) {
  return std::to_string(90 + 115 * column + 50) + " " + std::to_string(198 + 16 * row);
}
std::string dirRow(int row) { return "500 " + std::to_string(198 + 16 * row); }
const std::string kDownArrow = "564 330", kUpArrow = "564 200", kRightTriangle = "428 357";

// A press and release at t, then the second at t + gap_s.
std::string doubleClick(double t, const std::string& at, double gap_s = 0.1) {
  auto line = [&](double time, bool down) {
    return std::to_string(time) + " mouse " + at + (down ? " left\n" : "\n");
  };
  return line(t, true) + line(t + 0.03, false) + line(t + 0.03 + gap_s, true) + line(t + 0.06 + gap_s, false);
}

std::string keys(const std::vector<std::string>& names, double from = 0.01) {
  std::string s;
  for (size_t i = 0; i < names.size(); ++i) s += std::to_string(from + 0.01 * double(i)) + " key " + names[i] + "\n";
  return s;
}

class DialogTest : public ::testing::Test {
 protected:
  void songs(int count, const std::filesystem::path& where) {
    for (int i = 0; i < count; ++i) {
      std::string n = std::to_string(100 + i);
      std::ofstream(where / ("S" + n + ".VSL")) << n;
    }
  }
  // Runs the dialog with the script; true when it returned, with its text.
  bool dialog(const std::string& script_text, std::string* result = nullptr) {
    m.script(script_text);
    std::string text;
    bool returned = m.run([&] { text = runOpenDialog(m.p, "vsl"); });
    if (result) *result = text;
    return returned;
  }
  std::string cwd() { return m.dosDirectory(); }
  // The dialog moves the DOS current directory only.
  void TearDown() override { EXPECT_EQ(std::filesystem::current_path(), dir.path()); }

  TempDir dir;
  FilesMachine m;
  FilesState& f = m.p.files;
};

TEST_F(DialogTest, ArrowsAndEnterDoNothingUntilTabGivesAListTheFocus) {
  songs(30, dir.path());
  std::filesystem::create_directory(dir.path() / "SUB");
  EXPECT_FALSE(dialog(keys({"Enter", "Up", "Down", "Left", "Right"})));
  EXPECT_EQ(f.SelectedFile, 0);
  EXPECT_EQ(f.SelectedDir, 0);
  EXPECT_EQ(f.FileTop, 1);
  EXPECT_EQ(cwd(), dir.path().string());
  EXPECT_EQ(f.ExtFilter, "VSL");

  EXPECT_FALSE(dialog(keys({"Tab"})));
  EXPECT_EQ(f.SelectedDir, 2);
  EXPECT_EQ(f.SelectedFile, 0);
  EXPECT_EQ(m.gridText(13, 58, 12, 14), entry(".."));  // highlighted

  EXPECT_FALSE(dialog(keys({"Tab", "Tab"})));
  EXPECT_EQ(f.SelectedDir, 0);
  EXPECT_EQ(f.SelectedFile, 1);
  EXPECT_EQ(f.FileTop, 1);
  EXPECT_EQ(m.gridText(13, 14, 12, 14), entry("S100.VSL"));
}

TEST_F(DialogTest, TabEnterInASubdirectoryGoesUpWithTheFocusOnEntryTwo) {
  std::filesystem::create_directories(dir.path() / "SUB" / "DEEP");
  m.enter(dir.path() / "SUB");
  EXPECT_FALSE(dialog(keys({"Tab", "Enter"})));
  EXPECT_EQ(cwd(), dir.path().string());
  EXPECT_EQ(f.SelectedDir, 2);
  EXPECT_EQ(m.p.DirList[3], entry("SUB"));
  EXPECT_EQ(m.gridText(13, 58, 12, 14), entry(".."));
  // Down, Enter goes back in.
  EXPECT_FALSE(dialog(keys({"Tab", "Down", "Enter"})));
  EXPECT_EQ(cwd(), (dir.path() / "SUB").string());
}

TEST_F(DialogTest, ADoubleClickEntersOneDirectoryAndHighlightsNothing) {
  // In SUB, the row that held SUB holds DEEPER: the held second press must
  // not carry on into it.
  std::filesystem::create_directories(dir.path() / "SUB" / "DEEPER");
  EXPECT_FALSE(dialog(doubleClick(0.05, dirRow(1))));
  EXPECT_EQ(cwd(), (dir.path() / "SUB").string());
  EXPECT_EQ(f.SelectedDir, 0);
  EXPECT_EQ(m.gridText(14, 58, 12, 15), entry("DEEPER"));  // not highlighted
}

TEST_F(DialogTest, TheDoubleClickWindowIsAQuarterSecondFromTheRelease) {
  struct Case {
    double gap_s;
    bool enters;
  };
  for (const Case c : {Case{0.2, true}, Case{0.3, false}}) {
    m.enter(dir.path());
    std::filesystem::create_directories(dir.path() / "SUB");
    f.ClickArmed = 0;
    EXPECT_FALSE(dialog(doubleClick(0.05, dirRow(1), c.gap_s)));
    EXPECT_EQ(cwd() == (dir.path() / "SUB").string(), c.enters) << c.gap_s;
    if (!c.enters) {
      // The late press only disarmed, then became a new first click.
      EXPECT_EQ(f.ClickArmed, -1);
      EXPECT_EQ(f.SelectedDir, 3);
    }
  }
}

TEST_F(DialogTest, ClickArmedIsSharedByTheListsAndKeptBetweenOpenings) {
  songs(3, dir.path());
  // A first click on a directory, the dialog left with Escape, then a click
  // on a file within the window of the next opening: a double-click.
  EXPECT_TRUE(dialog("0.05 mouse " + dirRow(0) + " left\n0.08 mouse " + dirRow(0) + "\n0.1 key Esc\n"));
  EXPECT_EQ(f.ClickArmed, -1);
  std::string chosen;
  EXPECT_TRUE(dialog("0.01 mouse " + gridCell(0, 1) + " left\n", &chosen));
  EXPECT_EQ(chosen, entry("S101.VSL"));
}

TEST_F(DialogTest, TheFourthColumnIsReachableWithTwentyEightFilesOnly) {
  struct Case {
    int files;
    int16_t triangleTop, keyTop, keySelected;
  };
  // With 27, the Right key still scrolls by a column onto an empty one.
  for (const Case c : {Case{28, 10, 10, 28}, Case{27, 1, 10, 19}}) {
    TempDir songsDir;
    m.enter(songsDir.path());
    songs(c.files, songsDir.path());
    EXPECT_FALSE(dialog("0.05 mouse " + kRightTriangle + " left\n0.08 mouse " + kRightTriangle + "\n"));
    EXPECT_EQ(f.FileTop, c.triangleTop) << c.files;
    EXPECT_FALSE(dialog(keys({"Tab", "Tab", "Right", "Right", "Right"})));
    EXPECT_EQ(f.FileTop, c.keyTop) << c.files;
    EXPECT_EQ(f.SelectedFile, c.keySelected) << c.files;
    if (c.files == 28) {
      EXPECT_EQ(m.gridText(13, 42, 12, 14), entry("S127.VSL"));
    }
  }
}

TEST_F(DialogTest, DownAtTheLastEntryStaysThere) {
  songs(3, dir.path());
  std::filesystem::create_directory(dir.path() / "SUB");
  EXPECT_FALSE(dialog(keys({"Tab", "Tab", "Down", "Down", "Down", "Down"})));
  EXPECT_EQ(f.SelectedFile, 3);
  EXPECT_EQ(m.gridText(15, 14, 12, 14), entry("S102.VSL"));
  EXPECT_FALSE(dialog(keys({"Tab", "Down", "Down", "Down"})));
  EXPECT_EQ(f.SelectedDir, 3);
  EXPECT_EQ(f.DirTop, 1);
}

TEST_F(DialogTest, HoldingTheDownArrowScrollsUntilTheLastDirectoryIsInTheBottomRow) {
  for (int i = 0; i < 20; ++i) std::filesystem::create_directory(dir.path() / ("D" + std::to_string(10 + i)));
  EXPECT_FALSE(dialog("0.05 mouse " + kDownArrow + " left\n0.2 mouse " + kDownArrow + "\n"));
  EXPECT_EQ(f.DirCount, 22);
  EXPECT_EQ(f.DirTop, 13);
  EXPECT_EQ(m.gridText(21, 58, 12), entry("D29"));
  // Up, held: one step per pass back to the top.
  EXPECT_FALSE(dialog("0.05 mouse " + kDownArrow + " left\n0.2 mouse " + kUpArrow + " left\n0.4 mouse 0 0\n"));
  EXPECT_EQ(f.DirTop, 1);
  EXPECT_EQ(m.gridText(13, 58, 12), entry(".."));
}

TEST_F(DialogTest, EscapeReturnsNothingAndLeavesTheDirectoryWhereTheUserWent) {
  std::filesystem::create_directory(dir.path() / "My Long Directory");
  std::string chosen = "unchanged";
  EXPECT_TRUE(dialog(doubleClick(0.05, dirRow(1)) + "0.5 key Esc\n", &chosen));
  EXPECT_EQ(chosen, "");
  EXPECT_EQ(cwd(), (dir.path() / "My Long Directory").string());
  EXPECT_EQ(m.p.files.CurrentPath.find("\\MYLONG~1 "), m.p.files.CurrentPath.find_last_of('\\'));
}

TEST_F(DialogTest, EnterOrADoubleClickOnAFileReturnsItsEntry) {
  std::filesystem::create_directory(dir.path() / "Mixed Case Dir");
  std::ofstream(dir.path() / "Mixed Case Dir" / "A Long Song Name.vsl") << "x";
  std::ofstream(dir.path() / "Mixed Case Dir" / "short.vsl") << "x";
  std::string chosen;
  EXPECT_TRUE(dialog(doubleClick(0.05, dirRow(1)) + keys({"Tab", "Tab", "Enter"}, 0.5), &chosen));
  EXPECT_EQ(chosen, entry("ALONGS~1.VSL"));
  EXPECT_TRUE(dialog(doubleClick(0.05, gridCell(0, 1)), &chosen));
  EXPECT_EQ(chosen, entry("SHORT.VSL"));
  // The second press is still held when the dialog returns.
  EXPECT_NE(m.p.mouse.leftDown, 0);
}

TEST_F(DialogTest, ADoubleClickOnAnEmptyCellSelectsItAndStays) {
  songs(2, dir.path());
  EXPECT_FALSE(dialog(doubleClick(0.05, gridCell(1, 3))));
  EXPECT_EQ(f.SelectedFile, 13);
  TempDir empty;
  m.enter(empty.path());
  EXPECT_FALSE(dialog(keys({"Tab", "Tab", "Enter"})));
  EXPECT_EQ(f.SelectedFile, 1);
}

// A directory that is gone by the time the user enters it, by Enter or by
// a double-click: one beep, the directory rescanned, the dialog still open
// where it was.
TEST_F(DialogTest, ARefusedChangeOfDirectoryBeepsRescansAndStaysInTheDialog) {
  struct Case {
    const char* how;
    std::string script;
  };
  const Case cases[] = {{"Enter", keys({"Tab", "Down", "Enter"}, 0.1) + "0.5 key Esc\n"},
                        {"double-click", doubleClick(0.1, dirRow(1)) + "0.5 key Esc\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    std::filesystem::create_directory(dir.path() / "GONE");
    std::filesystem::create_directory(dir.path() / "STAYS");
    m.recorder.events.clear();
    m.script(c.script);
    m.at(0.05, [&] { std::filesystem::remove(dir.path() / "GONE"); });
    std::string result = "not returned";
    EXPECT_TRUE(m.run([&] { result = runOpenDialog(m.p, "VSL"); }));
    EXPECT_EQ(result, "");  // the Escape after it
    EXPECT_EQ(cwd(), dir.path().string());
    int beeps = 0;
    for (const CardEvent& e : m.recorder.events) beeps += e.device == CardDevice::Beep;
    EXPECT_EQ(beeps, 1);
    // Rescanned: the directory that went is gone from the list.
    EXPECT_EQ(m.p.DirList[3], entry("STAYS"));
    EXPECT_EQ(m.p.DirList[4], entry(""));
    std::filesystem::remove(dir.path() / "STAYS");
  }
}

TEST_F(DialogTest, CellsPastTheEndOfTheTableAreBlank) {
  songs(360, dir.path());
  scanDirectory(m.p);
  ASSERT_EQ(f.FileCount, 350);
  f.FileTop = 334;
  drawNameList(m.p, kListFiles);
  EXPECT_EQ(m.gridText(20, 28, 12), entry("S449.VSL"));  // cell 16: entry 350
  for (int k = 17; k < 27; ++k) EXPECT_EQ(m.gridText(13 + k % 9, 14 + 14 * (k / 9), 12), entry("")) << k;
}

TEST_F(DialogTest, TheFrameTextsAndPath) {
  std::filesystem::create_directory(dir.path() / "SUB");
  m.enter(dir.path() / "SUB");
  scanDirectory(m.p);
  drawOpenDialog(m.p);
  EXPECT_EQ(m.gridText(7, 29, 26), "Open a Vorsel Song (*.VSL)");
  EXPECT_EQ(m.gridText(11, 30, 40), "Files                        Directories");
  EXPECT_EQ(m.gridText(13, 71, 1), "\x18");
  EXPECT_EQ(m.gridText(21, 71, 1), "\x19");
  std::string path = f.CurrentPath.substr(0, f.CurrentPath.find_last_not_of(' ') + 1);
  ASSERT_EQ(path.substr(path.size() - 4), "\\SUB");
  const int column = roundHalfEven(41.0 - double(path.size()) / 2.0);
  EXPECT_EQ(m.gridText(9, column, int(path.size()), 12), path);
  EXPECT_EQ(m.pc.mouse().hiddenLevel(), 0);
}

}  // namespace
}  // namespace vorsel::testing
