// SPDX-License-Identifier: LGPL-2.1-or-later
// The drawing primitives pixel by pixel: pixels, lines, boxes, the palette.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "state/rounding.h"
#include "ui/draw.h"
#include "ui_screen_fixture.h"

namespace vorsel::testing {
namespace {

using Draw = GraphicsScreen;

// --- Pixels -----------------------------------------------------------------

TEST_F(Draw, GivenRealCoordinates_ThenPixelsLandOnTheNearestWithHalvesToEven) {
  // Each case pairs a real coordinate with the one pixel it must light.
  struct Case {
    double x, y;
    int px, py;
  };
  // 2.5 goes to 2 and 3.5 to 4, the even neighbour each time, while 2.4999 and 3.5001 simply go to
  // the nearest. -0.5 rounds to 0 and so is still on the screen; 638.6 reaches the last column,
  // 639.
  for (const Case c : {Case{2.5, 3.5, 2, 4}, Case{2.4999, 3.5001, 2, 4}, Case{0.5, 1.5, 0, 2},
                       Case{-0.5, 10.5, 0, 10}, Case{638.6, 478.5, 639, 478}, Case{100.0, 200.0, 100, 200}}) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    clearScreen(p);
    setPixel(p, c.x, c.y, 12);
    // Comparing the whole set of lit pixels also proves that no neighbour was touched. The colour
    // is then read twice, through readPixel with the unrounded coordinates and straight from the
    // VGA, so the two drawing calls cannot agree on a wrong place.
    EXPECT_EQ(pixelsNot(0), (PixelSet{{c.px, c.py}}));
    EXPECT_EQ(readPixel(p, c.x, c.y), 12);
    EXPECT_EQ(vga().pixel(c.px, c.py), 12);
  }
}

TEST_F(Draw, GivenPointsOffTheScreen_ThenNothingIsDrawnAndReadsGiveMinusOne) {
  // The bounds hold after rounding: -0.6 becomes -1 and 639.5 becomes 640, both just outside. 1e12
  // does not fit a 32-bit int, and a NaN has no nearest pixel, so neither may be converted before
  // it is checked.
  for (const auto& [x, y] : {std::pair{-1.0, 0.0}, {0.0, -1.0}, {640.0, 0.0}, {0.0, 480.0}, {-0.6, 5.0},
                             {639.5, 5.0}, {1e12, -1e12}, {std::nan(""), 3.0}}) {
    setPixel(p, x, y, 15);
    EXPECT_EQ(readPixel(p, x, y), -1) << x << "," << y;
  }
  EXPECT_TRUE(pixelsNot(0).empty());
  // The last pixel on the screen reads as 0, which keeps black apart from the -1 for a point
  // outside.
  EXPECT_EQ(readPixel(p, 639, 479), 0);
}

TEST_F(Draw, GivenAColourAboveFifteen_ThenItsLowFourBitsAreUsed) {
  // 0x1F is 31; its low four bits are 15.
  setPixel(p, 1, 1, 0x1F);
  EXPECT_EQ(readPixel(p, 1, 1), 15);
}

// --- Lines ------------------------------------------------------------------

// One pixel per column (or per row, for steep lines), the nearest to the
// exact line, halves down or right; both end points included.
TEST_F(Draw, GivenLinesInEveryDirection_ThenTheyHoldTheNearestPixelsAndBothEnds) {
  struct Case {
    int x1, y1, x2, y2;
    PixelSet pixels;
  };
  // In the line to (6,2) the exact heights at x = 1 to 5 are 0.33, 0.67, 1, 1.33 and 1.67, which
  // round to 0, 1, 1, 1 and 2. The last case climbs: 9.33 and 8.67 both give row 9.
  const std::vector<Case> cases = {
      {5, 5, 5, 5, {{5, 5}}},
      {2, 3, 6, 3, {{2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}}},
      {4, 1, 4, 4, {{4, 1}, {4, 2}, {4, 3}, {4, 4}}},
      {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {0, 3, 3, 0, {{0, 3}, {1, 2}, {2, 1}, {3, 0}}},
      {0, 0, 4, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}}},       // the middle is a half: down
      {0, 0, 1, 4, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {1, 4}}},       // the middle is a half: right
      {0, 0, 6, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}, {6, 2}}},
      {10, 10, 13, 8, {{10, 10}, {11, 9}, {12, 9}, {13, 8}}},
  };
  for (const Case& c : cases) {
    // Swapping the ends must give the same pixels, so a half has to go down or right whichever end
    // the drawing starts from. An error term that simply follows the direction of travel would
    // break the two cases with a half in the middle.
    for (bool reversed : {false, true}) {
      SCOPED_TRACE(std::to_string(c.x1) + "," + std::to_string(c.y1) + " to " + std::to_string(c.x2) + "," +
                   std::to_string(c.y2) + (reversed ? " reversed" : ""));
      clearScreen(p);
      if (reversed)
        drawLine(p, c.x2, c.y2, c.x1, c.y1, 14);
      else
        drawLine(p, c.x1, c.y1, c.x2, c.y2, 14);
      EXPECT_EQ(pixelsNot(0), c.pixels);
      // Equal sets mean that each lit pixel has colour 14.
      EXPECT_EQ(pixelsNot(0), pixelsOf(14));
    }
  }
}

TEST_F(Draw, GivenLongLines_ThenEachHasOnePixelPerStepAndItsEndPoints) {
  struct Case {
    double x1, y1, x2, y2;
  };
  // The last line has real ends: (1.5,2.5) rounds to (2,2) and (100.5,3.5) to (100,4), so 99
  // pixels are expected.
  for (const Case c : {Case{13, 27, 600, 401}, Case{600, 30, 17, 460}, Case{320, 5, 330, 470}, Case{1.5, 2.5, 100.5, 3.5}}) {
    clearScreen(p);
    drawLine(p, c.x1, c.y1, c.x2, c.y2, 15);
    // The ends are rounded first, and the line is then measured between the rounded ends, not
    // between the real ones.
    const int ax = roundHalfEven(c.x1), ay = roundHalfEven(c.y1), bx = roundHalfEven(c.x2), by = roundHalfEven(c.y2);
    const PixelSet lit = pixelsNot(0);
    EXPECT_TRUE(lit.count({ax, ay}));
    EXPECT_TRUE(lit.count({bx, by}));
    // One pixel per step along the longer axis, plus the starting one: the first line spans 587
    // columns and 374 rows, so it has 588 pixels. A gap or a doubled pixel changes the count.
    EXPECT_EQ(lit.size(), size_t(std::max(std::abs(bx - ax), std::abs(by - ay)) + 1));
    for (const auto& [x, y] : lit) {  // within half a pixel of the exact line, along the minor axis
      // Dividing by the longer difference is sound because none of these lines is a single point.
      if (std::abs(bx - ax) >= std::abs(by - ay))
        EXPECT_LE(std::abs(ay + double(by - ay) * (x - ax) / (bx - ax) - y), 0.5);
      else
        EXPECT_LE(std::abs(ax + double(bx - ax) * (y - ay) / (by - ay) - x), 0.5);
    }
  }
}

TEST_F(Draw, GivenLinesPartlyOrWhollyOffTheScreen_ThenOnlyTheirVisiblePixelsAreDrawn) {
  drawLine(p, -1000, 240, 2000, 240, 3);
  EXPECT_EQ(pixelsNot(0), box(0, 240, 639, 240));

  clearScreen(p);
  // Clipping must not shift the line: what remains of the diagonal lies where the full line would
  // have put it.
  drawLine(p, -10, -10, 10, 10, 3);
  EXPECT_EQ(pixelsNot(0), (PixelSet{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8},
                                    {9, 9}, {10, 10}}));

  clearScreen(p);
  // The first line stays left of column 0 over its whole length and the second right of column
  // 639, though their rows cross the screen's. Neither leaves a pixel.
  drawLine(p, -1e15, -1e15, -5, 1e15, 3);
  drawLine(p, 700, 0, 900, 479, 3);
  EXPECT_TRUE(pixelsNot(0).empty());

  drawLine(p, 320, -1e9, 320, 1e9, 3);  // clipped without walking a billion rows
  EXPECT_EQ(pixelsNot(0), box(320, 0, 320, 479));
}

// --- Boxes ------------------------------------------------------------------

TEST_F(Draw, GivenCornersInAnyOrder_ThenTheOutlineIsTheFourEdgesCornersIncluded) {
  // Two full rows and two full columns; the set keeps each shared corner once, which leaves 16
  // pixels.
  PixelSet expected = box(10, 20, 15, 20);
  for (const PixelSet& edge : {box(10, 23, 15, 23), box(10, 20, 10, 23), box(15, 20, 15, 23)})
    expected.insert(edge.begin(), edge.end());
  // Both diagonals, each from either end.
  for (const auto& c : {std::array{10, 20, 15, 23}, std::array{15, 23, 10, 20}, std::array{15, 20, 10, 23},
                        std::array{10, 23, 15, 20}}) {
    clearScreen(p);
    drawBoxOutline(p, c[0], c[1], c[2], c[3], 15);
    EXPECT_EQ(pixelsNot(0), expected);
    // The picture starts one pixel up and left of the box, so it shows an empty margin on all
    // sides as well as the hollow inside.
    EXPECT_EQ(picture(9, 19, 8, 6), (std::vector<std::string>{"........", ".######.", ".#....#.", ".#....#.",
                                                              ".######.", "........"}));
  }
}

TEST_F(Draw, GivenCornersInAnyOrder_ThenTheFilledBoxCoversEveryPixelEdgesIncluded) {
  for (const auto& c : {std::array{30, 40, 35, 42}, std::array{35, 42, 30, 40}, std::array{30, 42, 35, 40}}) {
    clearScreen(p);
    fillBox(p, c[0], c[1], c[2], c[3], 5);
    EXPECT_EQ(pixelsNot(0), box(30, 40, 35, 42));
    EXPECT_EQ(pixelsNot(0), pixelsOf(5));
  }
}

TEST_F(Draw, GivenBoxesReachingOffTheScreen_ThenTheyAreClipped) {
  // The first two boxes overlap opposite corners of the screen and keep only the part inside; the
  // third ends at column -1 and adds nothing.
  fillBox(p, -5, -5, 3, 2, 6);
  fillBox(p, 630, 470, 700, 900, 6);
  fillBox(p, -100, 100, -1, 200, 6);
  PixelSet expected = box(0, 0, 3, 2), corner = box(630, 470, 639, 479);
  expected.insert(corner.begin(), corner.end());
  EXPECT_EQ(pixelsNot(0), expected);

  clearScreen(p);
  drawBoxOutline(p, -1, -1, 640, 480, 7);  // every edge just off the screen
  EXPECT_TRUE(pixelsNot(0).empty());
  drawBoxOutline(p, 0, 0, 639, 479, 7);
  // The two columns count 478 each, since their ends already belong to the rows.
  EXPECT_EQ(pixelsNot(0).size(), size_t(2 * 640 + 2 * 478));
}

TEST_F(Draw, GivenRealCorners_ThenTheyAreRoundedHalfToEven) {
  // Rounding halves upwards would give (1,2)-(3,4) instead, so these corners tell the two rules
  // apart.
  fillBox(p, 0.5, 1.5, 2.5, 3.5, 4);  // (0,2)-(2,4)
  EXPECT_EQ(pixelsNot(0), box(0, 2, 2, 4));
}


// --- Palette ----------------------------------------------------------------

TEST_F(Draw, GivenAnEntryWritten_ThenReadingItBackGivesTheValuesAndTheDacHoldsThem) {
  struct Case {
    int16_t index, red, green, blue;
  };
  for (const Case c : {Case{0, 0, 0, 0}, Case{1, 63, 0, 0}, Case{5, 10, 20, 30}, Case{12, 63, 63, 63},
                       Case{15, 1, 2, 3}}) {
    setPaletteEntry(p, c.index, c.red, c.green, c.blue);
    // No component can be -1, so a read that leaves one of them unset shows up.
    int16_t red = -1, green = -1, blue = -1;
    readPaletteEntry(p, c.index, red, green, blue);
    EXPECT_EQ((std::array<int16_t, 3>{red, green, blue}), (std::array<int16_t, 3>{c.red, c.green, c.blue}))
        << "entry " << c.index;
    // Looking into the DAC itself catches a write and a read that are wrong in the same way, such
    // as both swapping red and blue.
    EXPECT_EQ(vga().dac()[size_t(c.index)], (Vga::Rgb6{uint8_t(c.red), uint8_t(c.green), uint8_t(c.blue)}));
  }
  // Entry 7 is not among the cases and must keep its standard colour.
  EXPECT_EQ(vga().dac()[7], Vga::standardPalette()[7]);
}

TEST_F(Draw, GivenTheStandardPalette_ThenEntriesReadBackAsSetByTheGraphicsScreen) {
  for (int16_t i = 0; i < 16; ++i) {
    int16_t red, green, blue;
    readPaletteEntry(p, i, red, green, blue);
    const Vga::Rgb6 standard = Vga::standardPalette()[size_t(i)];
    EXPECT_EQ(red, standard.red);
    EXPECT_EQ(green, standard.green);
    EXPECT_EQ(blue, standard.blue);
  }
}

// Stands between the bus and the VGA and notes every access to the DAC.
struct DacSpy : PortDevice {
  // The spy only refers to the VGA, which must outlive it.
  explicit DacSpy(Vga& v) : vga(v) {}
  uint8_t readPort(uint16_t port) override {
    // The VGA answers first, so the value noted is the one the caller gets.
    const uint8_t value = vga.readPort(port);
    accesses.push_back({'i', port, value});
    return value;
  }
  void writePort(uint16_t port, uint8_t value) override {
    accesses.push_back({'o', port, value});
    vga.writePort(port, value);
  }
  struct Access {
    char direction;
    uint16_t port;
    uint8_t value;
    bool operator==(const Access&) const = default;
  };
  Vga& vga;
  std::vector<Access> accesses;
};

TEST_F(Draw, GivenPaletteCalls_ThenTheDacSeesTheIndexThenRedGreenAndBlue) {
  // The VGA leaves the bus before the spy takes the DAC's ports, 0x3C7 to 0x3C9, so each access
  // reaches it through the spy alone.
  DacSpy spy(vga());
  m.pc.bus().detach(vga());
  m.pc.bus().attach(Vga::kDacReadIndexPort, Vga::kDacDataPort, spy);

  setPaletteEntry(p, 9, 11, 22, 33);
  int16_t red, green, blue;
  readPaletteEntry(p, 9, red, green, blue);

  using A = DacSpy::Access;
  // Writing sets the index at 0x3C8 and reading sets it at 0x3C7. The three components then share
  // port 0x3C9, where only their order tells them apart.
  EXPECT_EQ(spy.accesses, (std::vector<A>{{'o', 0x3C8, 9}, {'o', 0x3C9, 11}, {'o', 0x3C9, 22}, {'o', 0x3C9, 33},
                                          {'o', 0x3C7, 9}, {'i', 0x3C9, 11}, {'i', 0x3C9, 22}, {'i', 0x3C9, 33}}));
  // The spy is local to this test, so the bus must let go of it before it is destroyed.
  m.pc.bus().detach(spy);
  m.pc.bus().attach(Vga::kDacReadIndexPort, Vga::kDacDataPort, vga());
}

TEST_F(Draw, GivenAPaletteWrite_ThenThePixelsStayAsTheyWere) {
  // Pixels hold palette indices, so a new colour for entry 3 changes how they look but not what is
  // stored.
  paintPattern();
  const std::vector<uint8_t> before = screen();
  setPaletteEntry(p, 3, 1, 2, 3);
  EXPECT_EQ(screen(), before);
}

}  // namespace
}  // namespace vorsel::testing
