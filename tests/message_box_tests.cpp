// SPDX-License-Identifier: LGPL-2.1-or-later
// The About, Support and Info boxes, the Help page and the key wait.
#include <gtest/gtest.h>

#include "state/settings.h"
#include "desk.h"
#include "playback/scheduler.h"
#include "test_support.h"
#include "ui/message_boxes.h"
#include "ui/number_text.h"
#include "song/song_file.h"
#include "app/main_loop.h"

namespace vorsel::testing {
namespace {

// Compares what the message boxes, the Help page and the key wait leave on screen, pixel for
// pixel, with screens these tests build themselves. The box tests copy the screen before a box
// opens, paint the expected frame and lines on that copy, and run the box with a per-pass callback
// that saves the waiting screen and then types the key that ends the wait. Other tests check line
// placing, number texts and ticks directly, and the last runs the program from a mouse script.
struct Line {
  std::string text;
  int16_t x, y, stepX, stepY;
  uint8_t colour;
};

// The box as it should look while it waits: the screen under it, the frame,
// the lines in their order.
Screen boxOver(const Screen& under, Program& p, int bottom, const std::vector<Line>& lines) {
  // Starting from a full copy means a box that draws outside its frame fails the comparison too.
  Screen want = under;
  outline(want, 120, 165, 520, bottom, 15);
  // The fill stays one pixel inside the outline, so it must not cover the frame. The lines come
  // after it, or it would wipe them out.
  paint(want, 121, 166, 519, bottom - 1, 5);
  for (const Line& l : lines) paintText(want, p, l.text, l.x, l.y, l.stepX, l.stepY, l.colour);
  return want;
}

struct Shown {
  Screen whileWaiting, after;
  // 99 fails both checks made on this level, below 0 for the boxes and exactly 0 for Help, so a
  // callback that never got as far as its third pass can't go unnoticed.
  int pointerLevelWhileWaiting = 99;
};

// Shows a box over the VU view; the key comes at the box's third poll.
Shown show(Desk& desk, void (*box)(Program&)) {
  Shown shown;
  int polls = 0;
  desk.host.onPass = [&] {
    // Acts on the third pass alone, so exactly one key is typed. The screen is copied before the
    // key goes in, while the box is still up.
    if (++polls != 3) return;
    shown.whileWaiting = desk.screen();
    shown.pointerLevelWhileWaiting = desk.pc.mouse().hiddenLevel();
    desk.pc.pushKey('k');
  };
  box(desk.p);
  // The callback holds references to this function's locals, so it must be gone before they are.
  desk.host.onPass = nullptr;
  shown.after = desk.screen();
  return shown;
}

const char* const kHitAnyKey = "Hit any key to clear this box.";

struct BoxCase {
  const char* name;
  void (*box)(Program&);
  int bottom;
  std::vector<Line> lines;
};

// The expected texts and places are written out here rather than taken from the box code. In the
// Info case the 16 characters of "No selected file" put the line at 244 - 4 x 16 = 180.
std::vector<BoxCase> boxCases() {
  using namespace settings;
  return {
      {"About", showAboutBox, 335,
       {{"The Zenthari Vorsel Player v2.0", 172, 168, 1, 3, 15},
        {kMakersCredit1, 132, 200, 1, 2, 14},
        {kMakersCredit2, 264, 222, 1, 2, 14},
        {"Read the support section for more info,", 142, 250, 1, 1, 15},
        {"including where to get the newest and best", 122, 260, 1, 1, 15},
        {".VSL songs.", 250, 270, 1, 1, 15},
        {kAcknowledgement1, 132, 285, 1, 1, 12},
        {kAcknowledgement2, 230, 295, 1, 1, 12},
        {kHitAnyKey, 182, 314, 1, 2, 15}}},
      {"Support", showSupportBox, 315,
       {{"The Zenthari Vorsel Player v2.0 Support", 142, 168, 1, 3, 15},
        // The e-mail and web lines are shorter than the box was laid out
        // for and centred; the FTP line has its 35 characters and its place.
        {"EMail : support@vorsel.example", 185, 215, 1, 2, 14},
        {"WWW : http://www.vorsel.example/", 176, 235, 1, 2, 14},
        {"FTP : ftp://ftp.vorsel.example/vsl/", 156, 255, 1, 2, 14},
        {kHitAnyKey, 182, 294, 1, 2, 15}}},
      {"Info before any song", showInfoBox, 315,
       {{"File Name : No selected file", 180, 168, 1, 2, 15},
        {"File Version  :  0", 212, 220, 1, 1, 15},
        {"Channels      :  0", 212, 230, 1, 1, 15},
        {"Notes/Channel :  0", 212, 240, 1, 1, 15},
        {kHitAnyKey, 182, 294, 1, 2, 15}}},
  };
}

TEST(MessageBoxes, EachBoxShowsItsLinesAndPutsTheScreenBack) {
  for (const BoxCase& c : boxCases()) {
    SCOPED_TRACE(c.name);
    // A fresh desk for each case keeps one box's leftovers out of the next.
    Desk desk;
    desk.p.ViewMode = kViewVuMeters;
    buildScreen(desk.p);
    highlightMenuItem(desk.p, 2);  // as the menu leaves it
    // Taken after the highlight call, so whatever that call draws belongs both to the screen under
    // the box and to the one that must come back.
    const Screen before = desk.screen();

    const Shown shown = show(desk, c.box);
    const Screen want = boxOver(before, desk.p, c.bottom, c.lines);
    EXPECT_EQ(shown.whileWaiting, want) << firstDifferences(shown.whileWaiting, want);
    EXPECT_LT(shown.pointerLevelWhileWaiting, 0);
    EXPECT_EQ(shown.after, before) << firstDifferences(shown.after, before);
    // Back at 0 after being negative during the wait: the box must undo its hiding of the pointer
    // exactly once.
    EXPECT_EQ(desk.pc.mouse().hiddenLevel(), 0);
    EXPECT_EQ(desk.p.menuSelection, -1);
    EXPECT_EQ(desk.litItem(), 0);
  }
}

TEST(MessageBoxes, AnAddressLineOfTheLaidOutLengthKeepsItsPlaceAndOthersAreCentred) {
  using settings::addressLineX;
  struct Case {
    const char* label;
    const char* value;
    // Counts label and value together: "FTP : " is 6 characters and its address 29, which makes
    // 35.
    size_t laidOutLength;
    int16_t laidOutX, want;
  };
  // Centring takes 9 pixels a character on a 640-pixel line and drops the half. Centred, the 35
  // characters of the FTP line would start at 162, so 156 proves that the place is kept; for the
  // 39 of the WWW line both rules give 144.
  const Case cases[] = {
      {"EMail : ", "help@vorsel.test", 24, 202, 202},  // 24 characters: the line's place
      {"WWW : ", "http://www.makers.example/vorsel/", 39, 144, 144},
      {"FTP : ", "ftp://ftp.vorsel.example/vsl/", 35, 156, 156},
      {"FTP : ", "ftp://ftp.vorsel.example/vsl", 35, 156, 167},  // 34: centred, (640 - 9 * 34) / 2
      {"EMail : ", "support@vorsel.example", 24, 202, 185},      // 30: (640 - 270) / 2
      {"WWW : ", "http://www.vorsel.example/", 39, 144, 176},    // 32: (640 - 288) / 2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.label) + c.value);
    EXPECT_EQ(addressLineX(c.label, c.value, c.laidOutLength, c.laidOutX), c.want);
  }
  // The .example domain is reserved for documentation, so this fails once a built-in address is
  // changed to one without it.
  for (const char* address : {settings::kSupportEmail, settings::kWebAddress, settings::kFileServerAddress})
    EXPECT_NE(std::string(address).find(".example"), std::string::npos) << address;
}

TEST(MessageBoxes, InfoShowsTheSongAndItsNameWhereItsLengthPutsIt) {
  TempDir dir;
  // Two rows of three channels, hence 2 notes per channel and 3 channels in the box. The file has
  // to exist before the desk is made with its name.
  dir.write("SONG.VSL", buildSongFile(makeSong({{65, 66, 67}, {0, 0, 0}}, 3, 1.1f)));
  MachineConfig config;
  config.command_tail = "song.vsl";
  Desk desk(config);
  // A tick moves ScrollX only while Playing is set, so 0 keeps the view still under the box.
  desk.p.Playing = 0;
  buildScreen(desk.p);
  const Screen before = desk.screen();

  const Shown shown = show(desk, showInfoBox);
  // An 8-character name starts at 244 - 4 x 8.
  const Screen want = boxOver(before, desk.p, 315,
                              {{"File Name : SONG.VSL", 212, 168, 1, 2, 15},
                               {"File Version  :  1.1", 212, 220, 1, 1, 15},
                               {"Channels      :  3", 212, 230, 1, 1, 15},
                               {"Notes/Channel :  2", 212, 240, 1, 1, 15},
                               {kHitAnyKey, 182, 294, 1, 2, 15}});
  EXPECT_EQ(shown.whileWaiting, want) << firstDifferences(shown.whileWaiting, want);
  // The command line gave the name in lower case; it is kept in capitals.
  EXPECT_EQ(desk.p.CurrentFileName, "SONG.VSL");
}

TEST(MessageBoxes, NumberTextsReadAsTheSystemWritesThem) {
  // A number that isn't negative gets a blank where the minus would be, and no zero stands before
  // the point. At most seven digits are written: 9999999 stays plain, while 1e7 needs eight and
  // turns to an exponent.
  const std::pair<float, const char*> reals[] = {
      {1.1f, " 1.1"},        {0.5f, " .5"},         {-3.0f, "-3"},          {0.0f, " 0"},
      {1.11f, " 1.11"},      {1.0f / 3, " .3333333"}, {2.0f / 3, " .6666667"}, {-0.25f, "-.25"},
      {100.0f, " 100"},      {9999999.0f, " 9999999"}, {1e7f, " 1E+07"},       {123456789.0f, " 1.234568E+08"},
      {0.001f, " .001"},     {1e-10f, " 1E-10"},     {-1.5e-9f, "-1.5E-09"},  {-0.0f, " 0"},
  };
  for (const auto& [value, text] : reals) EXPECT_EQ(numberText(value), text) << value;
  // The int16_t type selects the whole-number form. -32768 is the edge case, as its positive value
  // doesn't fit in 16 bits.
  const std::pair<int16_t, const char*> wholes[] = {{3, " 3"}, {0, " 0"}, {-3, "-3"}, {32767, " 32767"},
                                                    {-32768, "-32768"}};
  for (const auto& [value, text] : wholes) EXPECT_EQ(numberText(value), text) << value;
}

TEST(MessageBoxes, TheHelpPageIsCentredOnTheTextGridOverTheViewArea) {
  Desk desk;
  desk.p.ViewMode = kViewVuMeters;
  buildScreen(desk.p);
  const Screen before = desk.screen();
  Shown shown = show(desk, showHelpBox);
  const Screen& page = shown.whileWaiting;
  // Unlike the boxes, the page waits with the pointer level at 0.
  EXPECT_EQ(shown.pointerLevelWhileWaiting, 0);

  struct Row {
    int row, column;
    const char* text;
  };
  // Rows and columns count from 1. A text starts at column 41 less half its length, the half
  // dropped: 36 characters in row 3 give 41 - 18 = 23, and 39 in row 20 give 41 - 19 = 22.
  const Row rows[] = {
      {3, 23, "THe Zenthari Vorsel Player v2.0 Help"},
      {5, 9, "This will provide you with the basic directions.  For more help,"},
      {6, 2, "read the VSLPLR.TXT file that came with this, and if all else fails email us."},
      {8, 34, "THE PULL MENUS"},
      {10, 4, "The pull down menus allow you to do various things quickly and easily.  To"},
      {11, 8, "open a .VSL file, select File...Open and select a file.  For a DOS"},
      {12, 2, "Shell, select File...DOS Shell.  For the file attributes (after you have opened"},
      {13, 11, "a VSL file) click File...Info.  To exit, click File....Exit."},
      {15, 35, "THE PLAY-BOX"},
      {17, 2, "Once you've opened a file, it will *not* automatically play.  You need to click"},
      {18, 2, "on the play icon that is located on the bottom of your screen right now.  There"},
      {19, 2, "are currently 3 other functions there : Stop (reset the song), and Increase or "},
      {20, 22, "Decrease the playing speed of the song."},
      {22, 32, "THE OTHER FEATURES"},
      {24, 2, "There are currently two different graphical interfaces for playing a VSL file."},
      {25, 2, "The default is displaying the notes on a staff, and the other is real-time VU"},
      {26, 3, "meters.  The VU meters give you an option of muting or soloing the channels."},
      {27, 9, "You can change the interface with the Display... pull down menu."},
  };
  // Every cell of the view area: its character in white on colour 0, or blank.
  Screen want = before;
  // Rows 3 to 27 cover y 32 to 431, so all the text falls inside this cleared area.
  paint(want, 0, 26, 639, 444, 0);
  for (const Row& r : rows)
    for (size_t i = 0; i < std::string(r.text).size(); ++i) {
      // Column 23 of row 3 becomes x 176, y 32. In each font byte the highest bit is the leftmost
      // pixel.
      const int cx = 8 * (r.column - 1 + int(i)), cy = 16 * (r.row - 1);
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x)
          want[size_t((cy + y) * Vga::kWidth + cx + x)] =
              (kFont8x16[uint8_t(r.text[i])][y] >> (7 - x)) & 1 ? 15 : 0;
    }
  EXPECT_EQ(page, want) << firstDifferences(page, want);
  EXPECT_EQ(shown.after, page);  // nothing is put back
}

TEST(MessageBoxes, AKeyTypedEarlierEndsTheWaitAtOnceAfterOneTick) {
  for (bool playing : {false, true}) {
    Desk desk;
    desk.p.Playing = playing ? -1 : 0;
    desk.pc.pushKey('a');
    // Passes are compared as a difference, so any made while setting up the desk don't count.
    const uint64_t passes = desk.host.passes;
    const float scroll = desk.p.ScrollX;
    waitAnyKey(desk.p);
    EXPECT_EQ(desk.host.passes - passes, 1u);
    EXPECT_FALSE(desk.pc.keyWaiting());
    EXPECT_EQ(desk.p.ScrollX, playing ? scroll + kScrollStep : scroll);  // one soundTick after the read
  }
}

// An extended key arrives as a zero and then a second byte. If the wait took only the zero, the
// 'H' would stay queued and be read as a letter.
TEST(MessageBoxes, TheWaitTicksOnEveryReadAndTakesATwoByteKeyWhole) {
  Desk desk;
  desk.p.Playing = -1;
  int reads = 0;
  desk.host.onPass = [&] {
    if (++reads == 10) {
      desk.pc.pushKey(0);
      desk.pc.pushKey('H');  // Up
    }
  };
  float scroll = desk.p.ScrollX;
  waitAnyKey(desk.p);
  // Added step by step, as the ticks do, because ten float additions may round differently from
  // one multiplication and the comparison is exact.
  for (int i = 0; i < 10; ++i) scroll += kScrollStep;
  EXPECT_EQ(desk.p.ScrollX, scroll);
  EXPECT_FALSE(desk.pc.keyWaiting());
}

// The whole program, headless: HELP pressed, dragged to Support and released;
// the box then waits for a key. Each address line's first lit pixel.
TEST(MessageBoxes, TheSupportBoxDrawsEachAddressLineWhereItBelongs) {
  ProgramRun run(1.0);
  // The script types no key, so the box is still up when the run ends and its pixels can be read.
  run.script = "0.1 mouse 250 10 left\n0.15 mouse 250 50 left\n0.2 mouse 250 50\n";
  ASSERT_EQ(run.go(), 0);
  const Vga& vga = run.pc().vga();
  // Goes column by column, so the first hit is the leftmost pixel. The 18-row band stops short of
  // the next address line, 20 pixels down; -1 means nothing was lit.
  auto firstLitX = [&](int top) {
    for (int x = 121; x < 520; ++x)
      for (int y = top; y < top + 18; ++y)
        if (vga.pixel(x, y) == 14) return x;
    return -1;
  };
  // The font's E and F start one pixel into their cells, its W at the first.
  EXPECT_EQ(firstLitX(215), 185 + 1);  // "EMail : support@vorsel.example", centred
  EXPECT_EQ(firstLitX(235), 176);      // "WWW : http://www.vorsel.example/", centred
  EXPECT_EQ(firstLitX(255), 156 + 1);  // "FTP : ftp://ftp.vorsel.example/vsl/", 35 characters: its place
}

}  // namespace
}  // namespace vorsel::testing
