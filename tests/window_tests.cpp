// SPDX-License-Identifier: LGPL-2.1-or-later
// What the window shows and how its input reaches the machine, without a
// display: the picture made from the VGA and the driver's pointer, where the
// screen sits in the window, and SDL's events as driver and keyboard input.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <tuple>

#include "frontends/frame_image.h"
#include "frontends/sdl/key_codes.h"
#include "frontends/pointer_image.h"
#include "frontends/sdl/screen_geometry.h"
#include "frontends/sdl/window.h"
#include "frontends/sdl/window_input.h"
#include "machine/virtual_pc.h"
#include "state/program.h"
#include "stepped_host.h"
#include "ui/draw.h"
#include "ui/flood_fill.h"
#include "ui/font.h"

namespace vorsel::testing {
namespace {

// A machine on a clock that does not advance, so between two looks at the picture nothing differs
// but what the test did. The host must stand before the machine: members are built in this order,
// and the machine is given the host.
struct WindowMachine {
  SteppedHost host{0};  // time stands still
  VirtualPc pc{MachineConfig{}, host};

  // Calls the mouse driver as a DOS program would, with the service number in ax and bx starting
  // at 0. The driver writes its answer into the same registers, which are returned. The tests use
  // 0 to reset, 1 to show the pointer, 2 to hide it, 3 to poll position and buttons, and 7 and 8
  // to set the horizontal and vertical limits from cx to dx.
  MouseDriver::Registers mouseService(uint16_t ax, uint16_t cx = 0, uint16_t dx = 0) {
    MouseDriver::Registers r{ax, 0, cx, dx};
    pc.mouse().interrupt(r);
    return r;
  }
};

constexpr uint32_t kWhite = 0xFFFFFFFF, kBlack = 0xFF000000;

// Rows lie kWidth pixels apart in one array, whatever the mode. The index is not checked, so x and
// y must be inside the picture.
uint32_t at(const FrameImage& image, int x, int y) { return image.argb[size_t(y) * FrameImage::kWidth + size_t(x)]; }

// --- The picture -------------------------------------------------------------------

TEST(WindowPicture, GivenADacEntryWrittenThroughThePorts_WhenComposed_ThenItsPixelsShowItScaledTo8Bits) {
  WindowMachine m;
  m.pc.vga().setMode(Vga::Mode::Graphics);
  // The index goes first, then red, green and blue through the data port, 6 bits each. Adding 31
  // before dividing by 63 rounds to the nearest: 31 gives 7936 / 63 = 125 and 1 gives 286 / 63 =
  // 4.
  m.pc.out(Vga::kDacWriteIndexPort, 5);
  for (uint8_t v : {63, 31, 1}) m.pc.out(Vga::kDacDataPort, v);
  m.pc.vga().setPixel(10, 20, 5);
  FrameComposer composer;
  composer.compose(m.pc.vga(), m.pc.mouse());

  // (v * 255 + 31) / 63 for 63, 31 and 1.
  EXPECT_EQ(at(composer.image(), 10, 20), 0xFF000000u | 255u << 16 | 125u << 8 | 4u);
  // The neighbour was never written, so it keeps colour 0 and shows that entry 5 alone was
  // changed.
  EXPECT_EQ(at(composer.image(), 11, 20), argbOf(Vga::standardPalette()[0]));
  EXPECT_EQ(composer.image().height, 480);
}

TEST(WindowPicture, GivenTheDriverJustReset_WhenComposed_ThenNoPointerIsShownUntilItIsShown) {
  WindowMachine m;
  m.pc.vga().setMode(Vga::Mode::Graphics);
  m.mouseService(0);
  FrameComposer composer;
  composer.compose(m.pc.vga(), m.pc.mouse());
  EXPECT_EQ(at(composer.image(), 321, 242), argbOf(Vga::standardPalette()[0]));

  m.mouseService(1);
  EXPECT_TRUE(composer.update(m.pc.vga(), m.pc.mouse()));
  // The reset put the pointer at 320, 240: the tip there, white inside.
  EXPECT_EQ(at(composer.image(), 320, 240), kBlack);
  // Row 2, column 1 of the arrow lies inside its black outline. White cannot be mistaken for the
  // black screen, as the tip could be.
  EXPECT_EQ(at(composer.image(), 321, 242), kWhite);
  // Drawn over the picture only: the program reads the screen as it drew it.
  EXPECT_EQ(m.pc.vga().pixel(321, 242), 0);

  // Hiding must bring back the colours under the arrow although no screen pixel was written.
  m.mouseService(2);
  EXPECT_TRUE(composer.update(m.pc.vga(), m.pc.mouse()));
  EXPECT_EQ(at(composer.image(), 321, 242), argbOf(Vga::standardPalette()[0]));
}

TEST(WindowPicture, GivenAShownPointer_WhenComposed_ThenTheArrowIsDrawnPixelForPixelFromItsTip) {
  WindowMachine m;
  m.pc.vga().setMode(Vga::Mode::Graphics);
  // The screen is filled with colour 1 because the black of colour 0 could not be told from the
  // arrow's outline.
  for (int y = 0; y < Vga::kHeight; ++y)
    for (int x = 0; x < Vga::kWidth; ++x) m.pc.vga().setPixel(x, y, 1);
  m.mouseService(1);
  m.pc.mouse().moveTo(100, 75);
  FrameComposer composer;
  composer.compose(m.pc.vga(), m.pc.mouse());

  const uint32_t blue = argbOf(Vga::standardPalette()[1]);
  for (int row = 0; row < kPointerHeight; ++row)
    for (int column = 0; column < kPointerWidth; ++column) {
      // The pointer image is a grid of characters: W is white, B is black, and anything else lets
      // the screen show through.
      const char p = kPointerImage[row][column];
      EXPECT_EQ(at(composer.image(), 100 + column, 75 + row), p == 'W' ? kWhite : p == 'B' ? kBlack : blue)
          << "arrow row " << row << " column " << column;
    }
}

TEST(WindowPicture, GivenThePointerAtTheDriversLimits_WhenComposed_ThenTheArrowIsCutAtTheScreenEdge) {
  WindowMachine m;
  m.pc.vga().setMode(Vga::Mode::Graphics);
  // The limits bound where the tip may go, not the whole arrow. With the tip at 630, 478, ten
  // columns and two rows of it are still on the screen, and the rest must not be written past the
  // picture's end or into the next row.
  m.mouseService(7, 0, 630);
  m.mouseService(8, 0, 478);
  m.mouseService(1);
  // Far beyond both limits, so the driver has to pull the position back to 630, 478.
  m.pc.mouse().moveTo(2000, 2000);
  FrameComposer composer;
  composer.compose(m.pc.vga(), m.pc.mouse());
  EXPECT_EQ(m.pc.mouse().x(), 630);
  EXPECT_EQ(m.pc.mouse().y(), 478);
  EXPECT_EQ(at(composer.image(), 630, 478), kBlack);
  EXPECT_EQ(at(composer.image(), 631, 479), kBlack);  // arrow row 1, column 1
}

TEST(WindowPicture, GivenTheTextScreen_WhenComposed_ThenItIs400RowsInTheTextColoursWithoutPointer) {
  WindowMachine m;
  m.pc.vga().setMode(Vga::Mode::Text);
  // The low four bits of the attribute are the text colour and the high ones the background: 0x1E
  // is 14 on 1. The full block makes the whole cell text colour.
  m.pc.vga().setTextCell(0, 0, 0xDB, 0x1E);  // a full block, yellow on blue
  m.mouseService(1);
  // The pointer is switched on and put over the cell tested below, so a composer that drew it in
  // text mode would be caught.
  m.pc.mouse().moveTo(0, 0);
  FrameComposer composer;
  composer.compose(m.pc.vga(), m.pc.mouse());

  EXPECT_EQ(composer.image().height, 400);
  // This spot would be white inside the arrow, so yellow shows both the cell's colour and that the
  // pointer was left out.
  EXPECT_EQ(at(composer.image(), 1, 2), argbOf(Vga::standardPalette()[14]));
  // Cells are 8 pixels wide, so x = 9 is already in the second cell.
  EXPECT_EQ(at(composer.image(), 9, 2), argbOf(Vga::standardPalette()[0]));  // a blank on black
  EXPECT_NE(at(composer.image(), 1, 2), kBlack);                               // no arrow at 0, 0
}

TEST(WindowPicture, GivenTheTextScreen_WhenItsCursorMoves_ThenTheUnderlineFollowsInTheCellsColour) {
  WindowMachine m;
  Vga& vga = m.pc.vga();
  vga.setMode(Vga::Mode::Text);
  // A space shows background only, so yellow in this cell can come from nothing but the cursor.
  vga.setTextCell(3, 10, ' ', 0x1E);  // yellow on blue
  vga.setTextCursorPosition(3, 10);
  FrameComposer composer;
  EXPECT_TRUE(composer.update(vga, m.pc.mouse()));
  const uint32_t yellow = argbOf(Vga::standardPalette()[14]), blue = argbOf(Vga::standardPalette()[1]);
  for (int x = 80; x < 88; ++x) {
    EXPECT_EQ(at(composer.image(), x, 3 * 16 + 13), blue);
    EXPECT_EQ(at(composer.image(), x, 3 * 16 + 14), yellow);
    EXPECT_EQ(at(composer.image(), x, 3 * 16 + 15), yellow);
  }
  EXPECT_FALSE(composer.update(vga, m.pc.mouse()));
  // No cell is written here, so the composer has to notice the cursor's position by itself, and
  // must also clear the underline from the cell it left.
  vga.setTextCursorPosition(3, 11);
  EXPECT_TRUE(composer.update(vga, m.pc.mouse()));
  EXPECT_EQ(at(composer.image(), 80, 3 * 16 + 15), blue);
  EXPECT_NE(at(composer.image(), 88, 3 * 16 + 15), blue);
}

TEST(WindowPicture, GivenNothingChanged_WhenUpdated_ThenThePictureIsNotRemadeButAnyChangeRemakesIt) {
  WindowMachine m;
  m.pc.vga().setMode(Vga::Mode::Graphics);
  m.mouseService(1);
  FrameComposer composer;
  // The first update has no earlier picture to compare with and so counts as a change.
  EXPECT_TRUE(composer.update(m.pc.vga(), m.pc.mouse()));
  EXPECT_FALSE(composer.update(m.pc.vga(), m.pc.mouse()));

  m.pc.vga().setPixel(600, 400, 12);
  EXPECT_TRUE(composer.update(m.pc.vga(), m.pc.mouse()));
  m.pc.mouse().moveTo(10, 10);
  EXPECT_TRUE(composer.update(m.pc.vga(), m.pc.mouse()));
  // A new palette entry changes the picture without any pixel being written. Colour 0 covers most
  // of this screen.
  m.pc.out(Vga::kDacWriteIndexPort, 0);
  for (int i = 0; i < 3; ++i) m.pc.out(Vga::kDacDataPort, 20);
  EXPECT_TRUE(composer.update(m.pc.vga(), m.pc.mouse()));
  m.pc.vga().setMode(Vga::Mode::Text);
  EXPECT_TRUE(composer.update(m.pc.vga(), m.pc.mouse()));
  // The last cell of the 25 by 80 screen, where a comparison that stops short would miss the
  // change.
  m.pc.vga().setTextCell(24, 79, 'x', 7);
  EXPECT_TRUE(composer.update(m.pc.vga(), m.pc.mouse()));
  EXPECT_FALSE(composer.update(m.pc.vga(), m.pc.mouse()));
}

// The composer looks at the pixels only when the screen counts a write since
// its last look: a write through the screen's memory counts too.
TEST(WindowPicture, GivenTheScreenWrittenThroughItsMemory_WhenUpdated_ThenItsRowIsRemade_AndTheSameColoursAgainChangeNothing) {
  WindowMachine m;
  Vga& vga = m.pc.vga();
  vga.setMode(Vga::Mode::Graphics);
  FrameComposer composer;
  // Brings the composer up to date first, so that what it reports next comes from the writes
  // below.
  composer.update(vga, m.pc.mouse());

  // Writing through the memory does not tell the screen which pixel was meant. The composer finds
  // row 200 by comparing, and reports it as a span whose end is one past the last row.
  vga.pixels()[size_t(200) * Vga::kWidth + 7] = 9;
  ASSERT_TRUE(composer.update(vga, m.pc.mouse()));
  ASSERT_EQ(composer.changed().size(), 1u);
  EXPECT_EQ(std::pair(composer.changed()[0].first, composer.changed()[0].end), std::pair(200, 201));
  EXPECT_EQ(at(composer.image(), 7, 200), argbOf(Vga::standardPalette()[9]));

  // This write is counted, but it puts the same colour back, so the comparison finds nothing and
  // no row is reported.
  vga.setPixel(7, 200, 9);
  EXPECT_FALSE(composer.update(vga, m.pc.mouse()));
  EXPECT_TRUE(composer.changed().empty());
  vga.setPixel(8, 201, 4);
  ASSERT_TRUE(composer.update(vga, m.pc.mouse()));
  EXPECT_EQ(at(composer.image(), 8, 201), argbOf(Vga::standardPalette()[4]));
}

// The composer compares only the rows the screen says were written since its
// last look: every way the program draws says so for every row it changes.
TEST(WindowPicture, GivenEachWayOfDrawing_WhenUpdated_ThenThePictureIsTheOneComposedAfresh) {
  // One way of drawing: what is prepared before the composer's first look, and the drawing it must
  // then notice. The name goes into the failure message.
  struct Drawing {
    const char* name;
    std::function<void(Program&)> before, draw;  // before: seen by the composer
  };
  const auto nothing = [](Program&) {};
  // The flood fill's outline belongs in the preparation, so that the fill alone has to report the
  // rows it changes. Each drawing uses at least one colour that differs from the pattern beneath
  // it.
  const std::vector<Drawing> drawings = {
      {"a filled box", nothing, [](Program& p) { fillBox(p, 100, 50, 300, 250, 4); }},
      {"a box off the screen's edge", nothing, [](Program& p) { fillBox(p, 600, 400, 700, 520, 2); }},
      {"a flood fill", [](Program& p) { drawBoxOutline(p, 50, 60, 400, 300, 15); },
       [](Program& p) { floodFill(p, 200, 200, 6, 15); }},
      {"a line", nothing, [](Program& p) { drawLine(p, 0, 479, 639, 0, 13); }},
      {"text", nothing, [](Program& p) { printCentred(p, 10, "Vorsel"); }},
      {"the memory, whole", nothing, [](Program& p) { p.pc.vga().pixels()[size_t(333) * Vga::kWidth + 9] = 15; }},
      {"the memory, by rows", nothing,
       [](Program& p) { p.pc.vga().pixelRows(20, 21)[size_t(21) * Vga::kWidth + 600] = 8; }},
      {"a clear", nothing, [](Program& p) { p.pc.vga().clearGraphics(); }},
  };
  for (const Drawing& d : drawings) {
    SteppedMachine m;
    Vga& vga = m.pc.vga();
    vga.setMode(Vga::Mode::Graphics);
    // Blocks of 7 by 5 pixels in colours 0 to 14, so a row left out of the update would show old
    // colours. Colour 15 never occurs, which leaves the flood fill's outline as its one border.
    for (int y = 0; y < Vga::kHeight; ++y)
      for (int x = 0; x < Vga::kWidth; ++x) vga.setPixel(x, y, uint8_t((x / 7 + y / 5) % 15));
    d.before(m.program);
    // This composer sees the screen before and after the drawing, so its second update relies on
    // the rows reported as written.
    FrameComposer kept;
    kept.update(vga, m.pc.mouse());

    d.draw(m.program);
    EXPECT_TRUE(kept.update(vga, m.pc.mouse())) << d.name;
    // A new composer has no earlier picture to reuse, so its result is the measure for the kept
    // one.
    FrameComposer fresh;
    fresh.update(vga, m.pc.mouse());
    // Compared as a plain truth value, so a failure gives the drawing's name rather than a list of
    // pixels.
    EXPECT_TRUE(kept.image().argb == fresh.image().argb) << d.name;
  }
}

TEST(WindowPicture, GivenAFewChanges_WhenUpdated_ThenOnlyTheirRowsAreReportedChanged) {
  WindowMachine m;
  m.pc.vga().setMode(Vga::Mode::Graphics);
  m.mouseService(1);  // the pointer at 320, 240
  FrameComposer composer;
  composer.update(m.pc.vga(), m.pc.mouse());
  // The first update reports the whole screen as one span.
  ASSERT_EQ(composer.changed().size(), 1u);
  EXPECT_EQ(composer.changed()[0].end, 480);

  m.pc.vga().setPixel(5, 10, 3);
  // Rows 10 and 12 are joined across the unchanged row 11 into 10 to 13, the end not included. Row
  // 100 is too far away and gets its own span.
  m.pc.vga().setPixel(5, 12, 3);  // close rows make one span
  m.pc.vga().setPixel(5, 100, 3);
  ASSERT_TRUE(composer.update(m.pc.vga(), m.pc.mouse()));
  ASSERT_EQ(composer.changed().size(), 2u);
  EXPECT_EQ(std::pair(composer.changed()[0].first, composer.changed()[0].end), std::pair(10, 13));
  EXPECT_EQ(std::pair(composer.changed()[1].first, composer.changed()[1].end), std::pair(100, 101));

  // A pointer move: the rows it left and the rows it reached.
  m.pc.mouse().moveTo(320, 300);
  ASSERT_TRUE(composer.update(m.pc.vga(), m.pc.mouse()));
  ASSERT_EQ(composer.changed().size(), 2u);
  // The arrow is 19 rows high: from 240 it covers rows up to 258, so the span ends at 259. The
  // same holds from 300 to 319.
  EXPECT_EQ(std::pair(composer.changed()[0].first, composer.changed()[0].end), std::pair(240, 259));
  EXPECT_EQ(std::pair(composer.changed()[1].first, composer.changed()[1].end), std::pair(300, 319));
  // The old place must show the screen again, and the new one the arrow.
  EXPECT_EQ(at(composer.image(), 321, 242), argbOf(Vga::standardPalette()[0]));
  EXPECT_EQ(at(composer.image(), 321, 302), kWhite);
}

// --- Scaling into the window ------------------------------------------------------------

TEST(WindowScaling, GivenTheGraphicsScreenDoubled_WhenRowsAreScaled_ThenEachPixelBecomesA2x2BlockInItsArea) {
  FrameImage image;
  // Each pixel holds its own index, so one taken from a wrong place cannot pass for the right one.
  for (size_t i = 0; i < image.argb.size(); ++i) image.argb[i] = uint32_t(i);
  const ScreenArea area = fitScreen(1300, 1000);  // 1280x960 at 10, 20
  // The 7 marks canvas pixels that scaling must leave alone. The canvas is 1300 wide, so its rows
  // are longer than the 1280 pixels drawn in them.
  std::vector<uint32_t> canvas(1300 * 1000, 7);
  // Rows 100 and 101, as the end is not included. Doubled and moved down by 20 they become canvas
  // rows 220 to 223, and the returned rectangle covers just those.
  const SDL_Rect r = scaleRows(image, {100, 102}, area, canvas.data(), 1300);

  EXPECT_EQ(std::tie(r.x, r.y, r.w, r.h), std::make_tuple(10, 220, 1280, 4));
  for (int y = 220; y < 224; ++y)
    for (int x = 10; x < 1290; ++x)
      ASSERT_EQ(canvas[size_t(y) * 1300 + size_t(x)], image.argb[size_t(100 + (y - 220) / 2) * 640 + size_t((x - 10) / 2)]);
  // Just above, just below and just left of the rectangle the canvas is untouched.
  EXPECT_EQ(canvas[size_t(219) * 1300 + 10], 7u);
  EXPECT_EQ(canvas[size_t(224) * 1300 + 10], 7u);
  EXPECT_EQ(canvas[size_t(220) * 1300 + 9], 7u);
}

TEST(WindowScaling, GivenTheTextScreenInA4x3Area_WhenScaled_ThenEveryFifthRowIsShownTwice) {
  FrameImage image;
  image.height = 400;
  // Each row is filled with its own number, so the canvas tells which source row it shows.
  for (int y = 0; y < 400; ++y) std::fill_n(&image.argb[size_t(y) * 640], 640, uint32_t(y));
  const ScreenArea area = fitScreen(640, 480);
  std::vector<uint32_t> canvas(640 * 480);
  const SDL_Rect r = scaleRows(image, {0, 400}, area, canvas.data(), 640);

  EXPECT_EQ(std::tie(r.y, r.h), std::make_tuple(0, 480));
  std::vector<uint32_t> shown;
  for (int y = 0; y < 12; ++y) shown.push_back(canvas[size_t(y) * 640 + 3]);
  // Canvas row y shows source row y * 400 / 480, rounded down: rows 0 and 1 both give 0, row 5
  // gives 4, rows 6 and 7 both give 5. The last row, 479, gives 399.
  EXPECT_EQ(shown, (std::vector<uint32_t>{0, 0, 1, 2, 3, 4, 5, 5, 6, 7, 8, 9}));
  EXPECT_EQ(canvas[size_t(479) * 640], 399u);
}

// --- Where the screen sits ---------------------------------------------------------------

TEST(WindowGeometry, GivenOutputSizes_WhenFitted_ThenTheScreenTakesTheLargestWholeFactorCentred) {
  struct Case {
    int width, height;
    ScreenArea area;
  };
  // 1920x1080 holds 640x480 three times across but twice down, so the factor is 2 and the borders
  // are (1920 - 1280) / 2 = 320 and (1080 - 960) / 2 = 60. In 600x400 the height decides: 400 * 4
  // / 3 = 533 wide, with 33 to the left. In 320x400 the width does: 240 high, with 80 above.
  for (const Case& c : {Case{640, 480, {0, 0, 640, 480}}, Case{1280, 960, {0, 0, 1280, 960}},
                        Case{1920, 1080, {320, 60, 1280, 960}}, Case{1300, 1000, {10, 20, 1280, 960}},
                        Case{2560, 1440, {320, 0, 1920, 1440}},
                        // Smaller than 640x480: scaled down, still 4:3.
                        Case{600, 400, {33, 0, 533, 400}}, Case{320, 400, {0, 80, 320, 240}}}) {
    const ScreenArea a = fitScreen(c.width, c.height);
    EXPECT_EQ(std::tie(a.x, a.y, a.width, a.height), std::tie(c.area.x, c.area.y, c.area.width, c.area.height))
        << c.width << "x" << c.height;
  }
}

TEST(WindowGeometry, GivenAWindowPoint_WhenMapped_ThenItGivesTheScreenPixelUnderItClampedToTheScreen) {
  const ScreenArea doubled = fitScreen(1280, 960);
  const ScreenArea boxed = fitScreen(1920, 1080);
  int x = -1, y = -1;
  // The area's corner is taken off, then the scale is divided out and rounded down: 201 / 2 = 100
  // and 151 / 2 = 75.
  windowToScreen(doubled, 201, 151, x, y);
  EXPECT_EQ(std::pair(x, y), std::pair(100, 75));
  windowToScreen(doubled, 1279, 959, x, y);
  EXPECT_EQ(std::pair(x, y), std::pair(639, 479));
  windowToScreen(boxed, 321, 61, x, y);
  EXPECT_EQ(std::pair(x, y), std::pair(0, 0));
  windowToScreen(boxed, 10, 5, x, y);  // on the black bars
  EXPECT_EQ(std::pair(x, y), std::pair(0, 0));
  // Past the right and lower edges: (1900 - 320) / 2 = 790 and (1070 - 60) / 2 = 505 are brought
  // back to 639 and 479.
  windowToScreen(boxed, 1900, 1070, x, y);
  EXPECT_EQ(std::pair(x, y), std::pair(639, 479));
}

TEST(WindowGeometry, GivenADesktop_WhenTheScaleIsChosen_ThenItIsTheLargestThatFitsAndAtLeast1) {
  EXPECT_EQ(defaultScale(1280, 1024), 2);
  // Three screens fit across but only two fit down, since 3 * 480 = 1440 is more than 1040. The
  // smaller count decides.
  EXPECT_EQ(defaultScale(1920, 1040), 2);
  EXPECT_EQ(defaultScale(1920, 1440), 3);
  EXPECT_EQ(defaultScale(800, 600), 1);
  // Not even one screen fits here, and a scale of 0 would leave no window, so 1 is the floor.
  EXPECT_EQ(defaultScale(500, 300), 1);
}

// --- Keys ---------------------------------------------------------------------------

std::string codesOf(SDL_Keycode key, uint16_t modifiers = KMOD_NONE) {
  uint8_t out[2];
  // The string is built from the returned count, not up to a zero byte, because the first code of
  // a special key is itself 0. No codes give an empty string.
  const int n = dosCodesForKey(key, modifiers, out);
  return std::string(reinterpret_cast<char*>(out), size_t(n));
}

TEST(WindowKeys, GivenHostKeys_WhenPressed_ThenTheyGiveTheDosCodes) {
  EXPECT_EQ(codesOf(SDLK_RETURN), "\r");
  EXPECT_EQ(codesOf(SDLK_KP_ENTER), "\r");
  EXPECT_EQ(codesOf(SDLK_TAB), "\t");
  EXPECT_EQ(codesOf(SDLK_ESCAPE), "\x1b");
  EXPECT_EQ(codesOf(SDLK_BACKSPACE), "\b");
  // Keys without a character give two codes, 0 and then the key's scan code. The length is spelled
  // out because a plain literal would end at the zero.
  EXPECT_EQ(codesOf(SDLK_UP), std::string("\0H", 2));
  EXPECT_EQ(codesOf(SDLK_DOWN), std::string("\0P", 2));
  EXPECT_EQ(codesOf(SDLK_LEFT), std::string("\0K", 2));
  EXPECT_EQ(codesOf(SDLK_RIGHT), std::string("\0M", 2));
  EXPECT_EQ(codesOf(SDLK_F1), std::string("\0;", 2));
  EXPECT_EQ(codesOf(SDLK_DELETE), std::string("\0S", 2));
  // Ctrl with a letter gives the letter's place in the alphabet: c is 3 and z is 26, or 0x1a.
  // Either Ctrl key will do.
  EXPECT_EQ(codesOf(SDLK_c, KMOD_LCTRL), "\x03");
  EXPECT_EQ(codesOf(SDLK_z, KMOD_RCTRL), "\x1a");
  // Printable keys come as text input, not from here.
  EXPECT_EQ(codesOf(SDLK_a), "");
  EXPECT_EQ(codesOf(SDLK_SPACE), "");
}

TEST(WindowKeys, GivenTypedText_WhenConverted_ThenEachCharacterBecomesItsCodePage437Code) {
  EXPECT_EQ(dosCodesForText("a Z~"), "a Z~");
  EXPECT_EQ(dosCodesForText("\xc3\xa9"), "\x82");          // e acute
  // Three bytes of UTF-8 become one code, and the exclamation mark shows that reading goes on at
  // the right byte.
  EXPECT_EQ(dosCodesForText("\xe2\x96\x91!"), "\xb0!");     // light shade
  // A character without a code is dropped and the text after it kept. The literal is in two parts
  // because the a would otherwise be read as another hex digit.
  EXPECT_EQ(dosCodesForText("\xe2\x82\xac" "a"), "a");      // the euro sign is not there
}

// --- Events as input ---------------------------------------------------------------------

struct InputFixture : ::testing::Test {
  // Must stand before the input, which is built on this machine.
  WindowMachine m;
  WindowInput input{m.pc};
  // The screen at double size with no borders, so window coordinates in these tests are twice the
  // screen's.
  ScreenArea area = fitScreen(1280, 960);
  WindowInput::Requests requests;

  // True means the event was taken. False means it has to wait, and the tests then offer the same
  // event again later.
  bool send(const SDL_Event& e) { return input.apply(e, area, requests); }
  static SDL_Event motion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION, e.motion.x = x, e.motion.y = y;
    return e;
  }
  static SDL_Event button(bool down, uint8_t which, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = which, e.button.x = x, e.button.y = y;
    return e;
  }
  static SDL_Event key(SDL_Keycode sym, uint16_t mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN, e.key.keysym.sym = sym, e.key.keysym.mod = mod;
    return e;
  }
  // Empties the keyboard buffer; a negative result means nothing is left. Zero is a real code, the
  // first half of a special key, so it must not end the loop.
  std::string keys() {
    std::string out;
    for (int k; (k = m.pc.readKey()) >= 0;) out += char(k);
    return out;
  }
};

TEST_F(InputFixture, GivenTheProgramsLimits_WhenTheHostPointerMoves_ThenTheDriverFollowsInScreenPixelsClamped) {
  m.mouseService(7, 0, 630);
  m.mouseService(8, 0, 478);
  send(motion(201, 151));
  EXPECT_EQ(std::pair(m.pc.mouse().x(), m.pc.mouse().y()), std::pair(100, 75));
  // The window point maps to 639, 479, and the driver's own limits then bring it to 630, 478.
  send(motion(1279, 959));
  EXPECT_EQ(std::pair(m.pc.mouse().x(), m.pc.mouse().y()), std::pair(630, 478));
}

TEST_F(InputFixture, GivenAClickQuickerThanAPass_WhenBothEdgesArrive_ThenTheReleaseWaitsUntilAPollHasSeenThePress) {
  input.beginPass(0);
  // The press carries its own position, so the pointer goes to 300, 460 without a motion event.
  EXPECT_TRUE(send(button(true, SDL_BUTTON_LEFT, 600, 920)));
  EXPECT_TRUE(m.pc.mouse().left());
  EXPECT_EQ(std::pair(m.pc.mouse().x(), m.pc.mouse().y()), std::pair(300, 460));
  // Another button may change in the same pass, while the left one's release must wait: let
  // through now, it would hide the click from a program that polls later.
  EXPECT_TRUE(send(button(true, SDL_BUTTON_RIGHT, 600, 920)));
  EXPECT_FALSE(send(button(false, SDL_BUTTON_LEFT, 600, 920)));
  // Passes that end in a key read instead of a position poll do not count.
  input.beginPass(1'000);
  m.pc.readKey();
  EXPECT_FALSE(send(button(false, SDL_BUTTON_LEFT, 600, 920)));
  EXPECT_TRUE(m.pc.mouse().left());

  // Bit 0 is the left button and bit 1 the right, so both down give 3. This poll is what frees the
  // held release.
  const uint16_t seen = m.mouseService(3, 0, 0).bx;
  EXPECT_EQ(seen, 3) << "the poll sees both buttons down";
  input.beginPass(2'000);
  EXPECT_TRUE(send(button(false, SDL_BUTTON_LEFT, 600, 920)));
  EXPECT_FALSE(m.pc.mouse().left());
  EXPECT_TRUE(m.pc.mouse().right());
  // Pressed again before a poll saw the release: that waits in turn.
  EXPECT_FALSE(send(button(true, SDL_BUTTON_LEFT, 600, 920)));
  // Lets the program see the release, after which the second press can go in. Without it two
  // clicks would look like one long one.
  m.mouseService(3, 0, 0);
  EXPECT_TRUE(send(button(true, SDL_BUTTON_LEFT, 600, 920)));
}

TEST_F(InputFixture, GivenAPressAndAMoveInOnePass_WhenTheyArrive_ThenTheMoveWaitsUntilAPollHasSeenThePressWhereItWasMade) {
  input.beginPass(0);
  EXPECT_TRUE(send(motion(100, 20)));
  EXPECT_TRUE(send(button(true, SDL_BUTTON_LEFT, 100, 20)));
  // Let through now, this move would make the next poll find the button down at 50, 70 instead of
  // 50, 10, where it was pressed.
  EXPECT_FALSE(send(motion(100, 140)));
  EXPECT_EQ(std::pair(m.pc.mouse().x(), m.pc.mouse().y()), std::pair(50, 10));
  const MouseDriver::Registers seen = m.mouseService(3, 0, 0);
  EXPECT_EQ(std::tuple(seen.bx, seen.cx, seen.dx), std::tuple(1, 50, 10)) << "the poll sees the press on its spot";
  EXPECT_TRUE(send(motion(100, 140)));
  EXPECT_EQ(std::pair(m.pc.mouse().x(), m.pc.mouse().y()), std::pair(50, 70));
  // Moves with no change unseen go straight through, any number of them.
  EXPECT_TRUE(send(motion(102, 142)));
  EXPECT_TRUE(send(motion(104, 144)));
  EXPECT_EQ(std::pair(m.pc.mouse().x(), m.pc.mouse().y()), std::pair(52, 72));
  // A program that does not poll gets the move after the hold limit.
  EXPECT_TRUE(send(button(false, SDL_BUTTON_LEFT, 104, 144)));
  input.beginPass(MouseButtons::kMaxHoldUs - 1);
  EXPECT_FALSE(send(motion(200, 200)));
  input.beginPass(MouseButtons::kMaxHoldUs);
  EXPECT_TRUE(send(motion(200, 200)));
  EXPECT_EQ(std::pair(m.pc.mouse().x(), m.pc.mouse().y()), std::pair(100, 100));
}

TEST_F(InputFixture, GivenAProgramThatDoesNotPollTheMouse_WhenAClickIsHeld_ThenItGoesThroughAfterTheHoldLimit) {
  input.beginPass(0);
  EXPECT_TRUE(send(button(true, SDL_BUTTON_LEFT, 600, 920)));
  // One microsecond short of the limit the release still waits; at the limit itself it goes
  // through, though no poll was made.
  input.beginPass(MouseButtons::kMaxHoldUs - 1);
  EXPECT_FALSE(send(button(false, SDL_BUTTON_LEFT, 600, 920)));
  input.beginPass(MouseButtons::kMaxHoldUs);
  EXPECT_TRUE(send(button(false, SDL_BUTTON_LEFT, 600, 920)));
  EXPECT_FALSE(m.pc.mouse().left());
}

TEST_F(InputFixture, GivenKeysAndText_WhenTheyArrive_ThenTheKeyboardBufferHoldsTheirCodesInOrder) {
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  // The event holds its text in a fixed array, so it is copied in with the size as bound.
  std::snprintf(text.text.text, sizeof text.text.text, "%s", "ok");
  send(text);
  send(key(SDLK_RETURN));
  send(key(SDLK_UP));
  send(key(SDLK_a));  // its character came as text already
  // Five codes: the two letters, Enter, and the pair for the up arrow. The length is given because
  // of the zero inside.
  EXPECT_EQ(keys(), std::string("ok\r\0H", 5));
}

TEST_F(InputFixture, GivenAltEnter_WhenPressed_ThenFullScreenToggles_AndTheProgramGetsNoKey) {
  send(key(SDLK_RETURN, KMOD_LALT));
  EXPECT_TRUE(requests.toggle_fullscreen);
  // Enter alone would put a carriage return in the buffer, so the shortcut has to be caught before
  // keys are turned into codes.
  EXPECT_FALSE(m.pc.keyWaiting());
}

TEST_F(InputFixture, GivenTheWindowClosedOrTheProcessAskedToQuit_ThenTheFrontendIsAskedToEndTheRun) {
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT, close.window.event = SDL_WINDOWEVENT_CLOSE;
  send(close);
  EXPECT_TRUE(requests.close);
  // The first event has already set the fixture's close request, so the second is applied to a
  // fresh set, where the flag can come only from it.
  WindowInput::Requests quit_requests;
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  input.apply(quit, area, quit_requests);
  EXPECT_TRUE(quit_requests.close);
}

}  // namespace
}  // namespace vorsel::testing
