// The drawing primitives, ScreenSave and the palette, pixel by
// pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "state/rounding.h"
#include "ui/draw.h"
#include "ui/font.h"
#include "ui_screen_fixture.h"
#include "ui/circle.h"
#include "ui/flood_fill.h"
#include "ui/screen_save.h"

namespace vorsel::testing {
namespace {

using Draw = GraphicsScreen;

// Both corners are included, so box(0, 240, 639, 240) is one row of 640 pixels. The first corner
// must be the upper left one: with x1 > x2 or y1 > y2 the loops do not run and the set is empty.
PixelSet box(int x1, int y1, int x2, int y2) {
  PixelSet set;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) set.insert({x, y});
  return set;
}

// The result is not clipped and may hold coordinates off the screen, so a caller comparing it with
// drawn pixels has to filter it first.
PixelSet shifted(const PixelSet& set, int dx, int dy) {
  PixelSet out;
  for (const auto& [x, y] : set) out.insert({x + dx, y + dy});
  return out;
}

// --- Pixels -----------------------------------------------------------------

TEST_F(Draw, GivenRealCoordinates_ThenPixelsLandOnTheNearestWithHalvesToEven) {
  struct Case {
    double x, y;
    int px, py;
  };
  // A tie goes to the even neighbour: 2.5 becomes 2 but 3.5 becomes 4, and 478.5 becomes 478. The
  // values just beside a tie, 2.4999 and 3.5001, go to the nearest. -0.5 rounds to 0 and so is
  // still on the screen.
  for (const Case c : {Case{2.5, 3.5, 2, 4}, Case{2.4999, 3.5001, 2, 4}, Case{0.5, 1.5, 0, 2},
                       Case{-0.5, 10.5, 0, 10}, Case{638.6, 478.5, 639, 478}, Case{100.0, 200.0, 100, 200}}) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    clearScreen(p);
    setPixel(p, c.x, c.y, 12);
    EXPECT_EQ(pixelsNot(0), (PixelSet{{c.px, c.py}}));
    // readPixel gets the same real coordinates and has to round them as setPixel did. The next
    // check asks the VGA by whole numbers, so an error shared by both functions would still show.
    EXPECT_EQ(readPixel(p, c.x, c.y), 12);
    EXPECT_EQ(vga().pixel(c.px, c.py), 12);
  }
}

TEST_F(Draw, GivenPointsOffTheScreen_ThenNothingIsDrawnAndReadsGiveMinusOne) {
  // Rounding comes before the range check: -0.6 becomes -1 and 639.5 becomes 640, each one pixel
  // outside. The values of 1e12 do not fit an int, and NaN compares false with everything, so both
  // need handling before any conversion.
  for (const auto& [x, y] : {std::pair{-1.0, 0.0}, {0.0, -1.0}, {640.0, 0.0}, {0.0, 480.0}, {-0.6, 5.0},
                             {639.5, 5.0}, {1e12, -1e12}, {std::nan(""), 3.0}}) {
    setPixel(p, x, y, 15);
    EXPECT_EQ(readPixel(p, x, y), -1) << x << "," << y;
  }
  EXPECT_TRUE(pixelsNot(0).empty());
  // The last pixel of the screen is inside. Its 0 means black, which callers can tell from the -1
  // of a point outside.
  EXPECT_EQ(readPixel(p, 639, 479), 0);
}

TEST_F(Draw, GivenAColourAboveFifteen_ThenItsLowFourBitsAreUsed) {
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
  // From (0,0) to (6,2) the exact rows are 0, 0.33, 0.67, 1, 1.33, 1.67 and 2, which gives 0, 0,
  // 1, 1, 1, 2, 2. Only the lines to (4,1) and (1,4) meet an exact half, at their middle.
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
    // A half must fall on the same side whichever end the line starts from. Stepping from the
    // other end with an unadjusted error term could choose the other pixel there, and redrawing a
    // line backwards would then not cover it.
    for (bool reversed : {false, true}) {
      SCOPED_TRACE(std::to_string(c.x1) + "," + std::to_string(c.y1) + " to " + std::to_string(c.x2) + "," +
                   std::to_string(c.y2) + (reversed ? " reversed" : ""));
      clearScreen(p);
      if (reversed)
        drawLine(p, c.x2, c.y2, c.x1, c.y1, 14);
      else
        drawLine(p, c.x1, c.y1, c.x2, c.y2, 14);
      EXPECT_EQ(pixelsNot(0), c.pixels);
      // The first comparison finds pixels of any colour, this one only those of colour 14.
      // Together they show that no pixel was lit in another colour.
      EXPECT_EQ(pixelsNot(0), pixelsOf(14));
    }
  }
}

TEST_F(Draw, GivenLongLines_ThenEachHasOnePixelPerStepAndItsEndPoints) {
  struct Case {
    double x1, y1, x2, y2;
  };
  for (const Case c : {Case{13, 27, 600, 401}, Case{600, 30, 17, 460}, Case{320, 5, 330, 470}, Case{1.5, 2.5, 100.5, 3.5}}) {
    clearScreen(p);
    drawLine(p, c.x1, c.y1, c.x2, c.y2, 15);
    // The line runs between the rounded ends, so the distances are measured from those. The last
    // case goes from (2,2) to (100,4), not from (1.5,2.5) to (100.5,3.5), and has 99 pixels.
    const int ax = roundHalfEven(c.x1), ay = roundHalfEven(c.y1), bx = roundHalfEven(c.x2), by = roundHalfEven(c.y2);
    const PixelSet lit = pixelsNot(0);
    EXPECT_TRUE(lit.count({ax, ay}));
    EXPECT_TRUE(lit.count({bx, by}));
    // One pixel for each step along the longer axis, plus one because both ends count: from
    // (13,27) to (600,401) that is 587 + 1 = 588.
    EXPECT_EQ(lit.size(), size_t(std::max(std::abs(bx - ax), std::abs(by - ay)) + 1));
    for (const auto& [x, y] : lit) {  // within half a pixel of the exact line, along the minor axis
      // Dividing by the longer of the two distances keeps the slope at 1 or less and the divisor
      // away from zero.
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
  // Of the 21 pixels on this diagonal the 11 from (0,0) on are visible. Clipping must leave them
  // where the whole line would have put them.
  drawLine(p, -10, -10, 10, 10, 3);
  EXPECT_EQ(pixelsNot(0), (PixelSet{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8},
                                    {9, 9}, {10, 10}}));

  clearScreen(p);
  // The first line crosses every row of the screen but stays left of column 0, and the second
  // stays right of column 639. Neither may be pulled in to the edge.
  drawLine(p, -1e15, -1e15, -5, 1e15, 3);
  drawLine(p, 700, 0, 900, 479, 3);
  EXPECT_TRUE(pixelsNot(0).empty());

  drawLine(p, 320, -1e9, 320, 1e9, 3);  // clipped without walking a billion rows
  EXPECT_EQ(pixelsNot(0), box(320, 0, 320, 479));
}

// --- Boxes ------------------------------------------------------------------

TEST_F(Draw, GivenCornersInAnyOrder_ThenTheOutlineIsTheFourEdgesCornersIncluded) {
  // The edges share their corner pixels. The set holds each of those once, so the four edges can
  // be joined without care for overlaps.
  PixelSet expected = box(10, 20, 15, 20);
  for (const PixelSet& edge : {box(10, 23, 15, 23), box(10, 20, 10, 23), box(15, 20, 15, 23)})
    expected.insert(edge.begin(), edge.end());
  for (const auto& c : {std::array{10, 20, 15, 23}, std::array{15, 23, 10, 20}, std::array{15, 20, 10, 23},
                        std::array{10, 23, 15, 20}}) {
    clearScreen(p);
    drawBoxOutline(p, c[0], c[1], c[2], c[3], 15);
    EXPECT_EQ(pixelsNot(0), expected);
    // The picture starts one pixel outside the box on each side, so its frame of dots also shows
    // that the outline does not overshoot.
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
  fillBox(p, -5, -5, 3, 2, 6);
  fillBox(p, 630, 470, 700, 900, 6);
  // This box ends at column -1, so it must add nothing. Clamping its corners to the screen would
  // wrongly paint column 0.
  fillBox(p, -100, 100, -1, 200, 6);
  PixelSet expected = box(0, 0, 3, 2), corner = box(630, 470, 639, 479);
  expected.insert(corner.begin(), corner.end());
  EXPECT_EQ(pixelsNot(0), expected);

  clearScreen(p);
  // Each edge has to be clipped by itself. Moving the corners onto the screen would light the rim,
  // as the next call does on purpose.
  drawBoxOutline(p, -1, -1, 640, 480, 7);  // every edge just off the screen
  EXPECT_TRUE(pixelsNot(0).empty());
  drawBoxOutline(p, 0, 0, 639, 479, 7);
  // The top and bottom rows have 640 pixels each. The sides add only 478 each, since their corners
  // are already counted: 2236 in all.
  EXPECT_EQ(pixelsNot(0).size(), size_t(2 * 640 + 2 * 478));
}

TEST_F(Draw, GivenRealCorners_ThenTheyAreRoundedHalfToEven) {
  fillBox(p, 0.5, 1.5, 2.5, 3.5, 4);  // (0,2)-(2,4)
  EXPECT_EQ(pixelsNot(0), box(0, 2, 2, 4));
}

// --- Flood fill -------------------------------------------------------------

// The staff and VU views fill (0,26)-(639,444): a border at rows 25 and 445.
TEST_F(Draw, GivenTheWholeViewArea_WhenFilled_ThenEveryPixelBetweenTheBordersIsPaintedAndNothingElse) {
  paintPattern();
  drawLine(p, 0, 25, 639, 25, 15);
  drawLine(p, 0, 445, 639, 445, 15);
  // Inside: pixels of every colour but the border's, the paint colour among them.
  for (int y = 26; y <= 444; ++y)
    for (int x = 0; x < Vga::kWidth; ++x)
      if (vga().pixel(x, y) == 15) vga().setPixel(x, y, 2);
  // Taken after the borders are drawn and the colour 15 pixels between them are replaced, so it
  // holds what must survive outside rows 26 to 444, border lines included.
  const std::vector<uint8_t> before = screen();

  floodFill(p, 320, 240, 5, 15);

  for (int y = 0; y < Vga::kHeight; ++y)
    for (int x = 0; x < Vga::kWidth; ++x) {
      const uint8_t expected = y >= 26 && y <= 444 ? 5 : before[size_t(y) * Vga::kWidth + x];
      ASSERT_EQ(vga().pixel(x, y), expected) << x << "," << y;
    }
}

TEST_F(Draw, GivenAnEmptyScreen_WhenFilled_ThenTheScreenEdgesBoundIt) {
  // The seed is the bottom left corner and no pixel has the border colour, so the fill has to stop
  // at the screen's own edges and still reach all 307200 pixels.
  floodFill(p, 0, 479, 9, 15);
  EXPECT_EQ(pixelsOf(9).size(), size_t(Vga::kWidth * Vga::kHeight));
}

TEST_F(Draw, GivenABoxOutline_WhenFilledInside_ThenTheFillStopsAtTheBorder) {
  drawBoxOutline(p, 100, 100, 200, 150, 15);
  fillBox(p, 120, 120, 130, 130, 3);  // something inside, painted over
  floodFill(p, 150, 125, 4, 15);
  EXPECT_EQ(pixelsOf(4), box(101, 101, 199, 149));
  // The outline is 101 by 51 pixels: two rows of 101 and two sides of 49 without the corners, 300
  // in all. The last check counts the untouched black pixels outside that rectangle.
  EXPECT_EQ(pixelsOf(15).size(), size_t(2 * 101 + 2 * 49));
  EXPECT_EQ(pixelsOf(0).size(), size_t(Vga::kWidth * Vga::kHeight - 101 * 51));
}

// A 4-connected fill: a border whose pixels touch only at their corners, as a
// 45-degree line draws them, still holds the paint. A real gap in a straight
// edge lets it out.
TEST_F(Draw, GivenADiamondOfDiagonalLines_WhenFilledInside_ThenThePaintDoesNotSlipThroughTheCorners) {
  drawLine(p, 300, 200, 340, 240, 15);
  drawLine(p, 340, 240, 300, 280, 15);
  drawLine(p, 300, 280, 260, 240, 15);
  drawLine(p, 260, 240, 300, 200, 15);
  floodFill(p, 300, 240, 4, 15);

  PixelSet inside;
  // In row y the border lies 40 - |y - 240| pixels to either side of column 300, and the inside
  // ends one pixel before it. Row 240 runs from 261 to 339, and row 201 is the single pixel at
  // 300.
  for (int y = 201; y <= 279; ++y)
    for (int x = 300 - (40 - std::abs(y - 240)) + 1; x <= 300 + (40 - std::abs(y - 240)) - 1; ++x) inside.insert({x, y});
  EXPECT_EQ(pixelsOf(4), inside);
  EXPECT_EQ(readPixel(p, 0, 0), 0);
}

TEST_F(Draw, GivenABoxWithAOnePixelGapInAnEdge_WhenFilledInside_ThenThePaintLeaksOut) {
  drawBoxOutline(p, 100, 100, 200, 150, 15);
  // Opens the bottom edge at one pixel. The paint passes straight down through it, so the gap
  // itself and the far corner of the screen both end up painted.
  setPixel(p, 150, 150, 0);
  floodFill(p, 150, 125, 4, 15);
  EXPECT_EQ(readPixel(p, 0, 0), 4);
  EXPECT_EQ(readPixel(p, 150, 150), 4);
}

TEST_F(Draw, GivenASeedOnABorderPixelOrOffTheScreen_ThenNothingIsFilled) {
  drawBoxOutline(p, 100, 100, 200, 150, 15);
  const std::vector<uint8_t> before = screen();
  // The three seeds are a pixel of the left edge, a point one column left of the screen and one a
  // row below it. Comparing the whole screen also catches paint that starts beside a bad seed.
  floodFill(p, 100, 120, 4, 15);
  floodFill(p, -1, 120, 4, 15);
  floodFill(p, 320, 480, 4, 15);
  EXPECT_EQ(screen(), before);
}

TEST_F(Draw, GivenThePaintColourAlreadyInside_ThenTheFillPassesThroughIt) {
  drawBoxOutline(p, 100, 100, 200, 150, 15);
  drawLine(p, 150, 101, 150, 149, 4);  // a wall of the paint colour is no border
  // The seed is left of the wall. A fill that took pixels of the paint colour as already done
  // would stop at column 149 and leave the right half black.
  floodFill(p, 120, 125, 4, 15);
  EXPECT_EQ(pixelsOf(4), box(101, 101, 199, 149));
}

TEST_F(Draw, GivenPaintEqualToBorder_ThenTheAreaBecomesBorderColouredAndTheFillEnds) {
  drawBoxOutline(p, 100, 100, 200, 150, 15);
  // Each painted pixel turns into border at once, so the fill must not mistake its own paint for
  // an edge and stop early, nor visit the same pixels for ever.
  floodFill(p, 150, 125, 15, 15);
  EXPECT_EQ(pixelsOf(15), box(100, 100, 200, 150));
}

// --- Circles, ellipses and arcs ---------------------------------------------

struct Extent {
  int left, right, top, bottom;
  bool operator==(const Extent&) const = default;
};
Extent extentOf(const PixelSet& set) {
  // The bounds start inside out, so the first pixel sets all four. An empty set leaves them that
  // way, which matches no real extent.
  Extent e{INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN};
  for (const auto& [x, y] : set) {
    e.left = std::min(e.left, x), e.right = std::max(e.right, x);
    e.top = std::min(e.top, y), e.bottom = std::max(e.bottom, y);
  }
  return e;
}

TEST_F(Draw, GivenACircle_ThenItsOutlineLiesOnTheRadiusAndReachesItInEveryDirection) {
  for (int r : {1, 2, 5, 10, 29, 100}) {
    SCOPED_TRACE("radius " + std::to_string(r));
    clearScreen(p);
    drawCircle(p, 320, 240, r, 15);
    const PixelSet lit = pixelsNot(0);
    EXPECT_EQ(extentOf(lit), (Extent{320 - r, 320 + r, 240 - r, 240 + r}));
    for (const auto& [x, y] : {std::pair{320 + r, 240}, {320 - r, 240}, {320, 240 - r}, {320, 240 + r}})
      EXPECT_TRUE(lit.count({x, y}));
    // Pixels sit on whole coordinates, so they can miss the exact radius by a fraction. For radius
    // 10 the pixel 3 across and 10 up is 10.44 from the centre, well within the 0.75 allowed.
    for (const auto& [x, y] : lit) EXPECT_LT(std::abs(std::hypot(x - 320, y - 240) - r), 0.75) << x << "," << y;
    EXPECT_EQ(lit, pixelsOf(15));
  }
}

TEST_F(Draw, GivenARadiusTen_ThenTheOutlineIsThePictureOfTheMidpointCircle) {
  drawCircle(p, 10, 10, 10, 15);
  EXPECT_EQ(picture(0, 0, 21, 21), (std::vector<std::string>{
                                       ".......#######.......",
                                       ".....##.......##.....",
                                       "....#...........#....",
                                       "...#.............#...",
                                       "..#...............#..",
                                       ".#.................#.",
                                       ".#.................#.",
                                       "#...................#",
                                       "#...................#",
                                       "#...................#",
                                       "#...................#",
                                       "#...................#",
                                       "#...................#",
                                       "#...................#",
                                       ".#.................#.",
                                       ".#.................#.",
                                       "..#...............#..",
                                       "...#.............#...",
                                       "....#...........#....",
                                       ".....##.......##.....",
                                       ".......#######.......",
                                   }));
}

TEST_F(Draw, GivenAspectsBelowAndAboveOne_ThenTheRadiusIsHorizontalOrVerticalRespectively) {
  struct Case {
    double radius, aspect;
    int rx, ry;
  };
  // Below aspect 1 the height is radius times aspect: 20 and 0.5 give 20 by 10. From 1 up the
  // width is radius divided by aspect: 30 / 1.1 = 27.27 gives 27. Exact halves go down here,
  // unlike coordinates: 1.5 becomes 1 and 3.5 becomes 3, where rounding to even would give 2 and
  // 4.
  for (const Case c : {Case{20, 0.5, 20, 10}, Case{4, 0.4, 4, 2}, Case{14, 15.0 / 16, 14, 13}, Case{20, 2, 10, 20},
                       Case{30, 1.1, 27, 30}, Case{30, 1, 30, 30}, Case{12, 3, 4, 12},
                       // exact halves stay inside: 1.5 and 3.5 reach 1 and 3
                       Case{5, 0.3, 5, 1}, Case{7, 0.5, 7, 3}, Case{14, 4.0 / 16, 14, 3}, Case{7, 2, 3, 7}}) {
    SCOPED_TRACE("radius " + std::to_string(c.radius) + " aspect " + std::to_string(c.aspect));
    clearScreen(p);
    drawCircle(p, 300, 200, c.radius, 15, kFullCircle, kFullCircle, c.aspect);
    const PixelSet lit = pixelsNot(0);
    EXPECT_EQ(extentOf(lit), (Extent{300 - c.rx, 300 + c.rx, 200 - c.ry, 200 + c.ry}));
    EXPECT_TRUE(lit.count({300 + c.rx, 200}) && lit.count({300 - c.rx, 200}));
    EXPECT_TRUE(lit.count({300, 200 + c.ry}) && lit.count({300, 200 - c.ry}));
    // Symmetric about both axes.
    for (const auto& [x, y] : lit) EXPECT_TRUE(lit.count({600 - x, y}) && lit.count({x, 400 - y})) << x << "," << y;
  }
}

// The staff view's note head: radius 4, aspect 0.4.
TEST_F(Draw, GivenTheNoteHeadEllipse_ThenItIsTheFlatRingOfPartFiveOne) {
  drawCircle(p, 10, 5, 4, 15, kFullCircle, kFullCircle, 0.4);  // vertical radius 1.6: two rows
  EXPECT_EQ(picture(5, 2, 11, 7), (std::vector<std::string>{
                                      "...........",
                                      "....###....",
                                      "..##...##..",
                                      ".#.......#.",
                                      "..##...##..",
                                      "....###....",
                                      "...........",
                                  }));
}

TEST_F(Draw, GivenAspectZero_ThenTheCircleIsAFlatHorizontalLine) {
  drawCircle(p, 225, 390, 14, 8, kFullCircle, kFullCircle, 0);
  EXPECT_EQ(pixelsNot(0), box(211, 390, 239, 390));

  clearScreen(p);  // the mouth at volume 0: the arc from 3.0 to 0.2 is the same line
  drawCircle(p, 225, 390, 14, 8, 3.0, 0.2, 0.0);
  EXPECT_EQ(pixelsNot(0), box(211, 390, 239, 390));
}

TEST_F(Draw, GivenTheArcFromThreeToPointTwo_ThenItIsTheLowerArc) {
  drawCircle(p, 320, 240, 20, 15);
  const PixelSet full = pixelsNot(0);
  clearScreen(p);
  // The start is greater than the end, so the arc runs on from 3.0 through pi, the bottom and a
  // full turn to 0.2. Exchanging the two angles gives the other part of the circle.
  drawCircle(p, 320, 240, 20, 15, 3.0, 0.2);
  const PixelSet lower = pixelsNot(0);
  clearScreen(p);
  drawCircle(p, 320, 240, 20, 15, 0.2, 3.0);
  const PixelSet upper = pixelsNot(0);

  EXPECT_TRUE(lower.count({320, 260})) << "the bottom";
  EXPECT_FALSE(lower.count({320, 220})) << "not the top";
  EXPECT_TRUE(lower.count({300, 240}) && lower.count({340, 240}));  // angles pi and 2 pi lie on it
  for (const auto& [x, y] : lower) {
    EXPECT_TRUE(full.count({x, y}));
    EXPECT_GE(y, 240 - 4) << "no higher than 20 sin 0.2 above the centre";
  }
  // Its ends: angle 3.0 (left, 2.8 above the centre) and angle 0.2 (right, 4 above).
  EXPECT_EQ(extentOf(lower).top, 240 - 4);
  // Starts below the last row, so any pixel of the left half replaces it. The arc's left end is at
  // 20 sin 3.0 = 2.8, rounded to 3 rows above the centre.
  int leftTop = 480;
  for (const auto& [x, y] : lower)
    if (x < 320) leftTop = std::min(leftTop, y);
  EXPECT_EQ(leftTop, 240 - 3);
  for (const auto& [x, y] : upper) {
    EXPECT_TRUE(full.count({x, y}));
    EXPECT_LE(y, 240 - 2);
  }
  // The two arcs together must give the full circle, so no pixel is lost where one ends and the
  // other begins.
  PixelSet both = lower;
  both.insert(upper.begin(), upper.end());
  EXPECT_EQ(both, full);
}

TEST_F(Draw, GivenQuarterArcs_ThenAnglesTurnAnticlockwiseWithHalfPiUp) {
  const double pi = std::numbers::pi;
  struct Case {
    double start, end;
    int sx, sy;  // the quadrant's signs on the screen
  };
  // Rows grow downwards on the screen, so the quarter from 0 to pi / 2, right and up, has the
  // signs 1 and -1.
  for (const Case c : {Case{0, pi / 2, 1, -1}, Case{pi / 2, pi, -1, -1}, Case{pi, 3 * pi / 2, -1, 1},
                       Case{3 * pi / 2, 2 * pi, 1, 1}}) {
    clearScreen(p);
    drawCircle(p, 320, 240, 30, 15, c.start, c.end);
    const PixelSet lit = pixelsNot(0);
    // Without a minimum, an arc that drew nothing would pass the loop below. The signs there allow
    // 0, because the pixels on the axes belong to the neighbouring quarters too.
    EXPECT_GT(lit.size(), 30u);
    for (const auto& [x, y] : lit) {
      EXPECT_GE((x - 320) * c.sx, 0) << x << "," << y;
      EXPECT_GE((y - 240) * c.sy, 0) << x << "," << y;
    }
  }
}

TEST_F(Draw, GivenStartOrEndLeftOut_ThenTheyAreZeroAndAFullTurn) {
  // kFullCircle marks an angle as left out, and its meaning depends on the place: as the start it
  // stands for 0, as the end for 2 pi.
  drawCircle(p, 320, 240, 30, 15, kFullCircle, std::numbers::pi);
  const PixelSet leftOutStart = pixelsNot(0);
  clearScreen(p);
  drawCircle(p, 320, 240, 30, 15, 0, std::numbers::pi);
  EXPECT_EQ(leftOutStart, pixelsNot(0));

  clearScreen(p);
  drawCircle(p, 320, 240, 30, 15, std::numbers::pi, kFullCircle);
  const PixelSet leftOutEnd = pixelsNot(0);
  clearScreen(p);
  drawCircle(p, 320, 240, 30, 15, std::numbers::pi, 2 * std::numbers::pi);
  EXPECT_EQ(leftOutEnd, pixelsNot(0));
}

// Every outline is closed and 8-connected, so a fill from its centre stays
// inside: the VU view's faces rely on it.
TEST_F(Draw, GivenManyRadiiAndAspects_WhenFilledFromTheCentre_ThenThePaintStaysInside) {
  for (double aspect : {0.3, 0.5, 0.9, 1.0, 1.1, 2.0, 3.5})
    for (int r = 2; r <= 60; r += 3) {
      // With a smaller radius of 0 the outline is a flat line through the centre. The seed would
      // then be a border pixel and there would be no inside to fill.
      if (roundHalfEven(aspect < 1 ? r * aspect : r / aspect) < 1) continue;
      SCOPED_TRACE("radius " + std::to_string(r) + " aspect " + std::to_string(aspect));
      clearScreen(p);
      drawCircle(p, 320, 240, r, 15, kFullCircle, kFullCircle, aspect);
      // Measured before the fill. The paint must end strictly inside these columns, and the black
      // screen corner shows that none got out.
      const Extent e = extentOf(pixelsNot(0));
      floodFill(p, 320, 240, 12, 15);
      EXPECT_EQ(readPixel(p, 0, 0), 0);
      const Extent painted = extentOf(pixelsOf(12));
      EXPECT_GT(painted.left, e.left);
      EXPECT_LT(painted.right, e.right);
    }
}

TEST_F(Draw, GivenTheVolumeFace_WhenDrawnAsPartFiveTwoSays_ThenTheFillCoversTheHeadOnly) {
  const int cx = 225;
  drawCircle(p, cx, 380, 30, 15, kFullCircle, kFullCircle, 1.1);
  // The head is filled before the details in colour 8 are drawn. Only colour 15 stops the fill, so
  // details drawn earlier would be painted over.
  floodFill(p, cx, 390, 12, 15);
  fillBox(p, cx - 12, 365, cx - 9, 380, 8);
  // The three mouths lie on top of each other, with vertical radii of 0, 8.75 and 13.125. The
  // lowest reaches row 391 + 13 = 404, so none touches the edge of the face measured below.
  for (int v : {0, 10, 15}) {
    drawCircle(p, cx, 390, 14, 8, 3.0, 0.2, v / 16.0);
    drawCircle(p, cx, 391, 14, 8, 3.0, 0.2, v / 16.0);
  }
  const Extent head = extentOf(pixelsOf(15));
  // Radius 30 with aspect 1.1 is 30 high and 30 / 1.1 = 27 wide on each side of (225, 380), which
  // gives rows 350 to 410. The paint reaches one pixel less on every side.
  EXPECT_EQ(head, (Extent{cx - 27, cx + 27, 350, 410}));
  const Extent face = extentOf(pixelsOf(12));
  EXPECT_EQ(face, (Extent{cx - 26, cx + 26, 351, 409}));
  EXPECT_EQ(readPixel(p, cx, 349), 0);
  EXPECT_EQ(readPixel(p, cx - 28, 380), 0);
}

TEST_F(Draw, GivenARadiusOfZero_ThenTheCircleIsItsCentrePixel) {
  drawCircle(p, 100.5, 50.5, 0, 7);
  EXPECT_EQ(pixelsNot(0), (PixelSet{{100, 50}}));
}

TEST_F(Draw, GivenCirclesReachingOffTheScreen_ThenTheVisiblePartIsDrawnAsElsewhere) {
  drawCircle(p, 320, 240, 25, 15, 0.5, 4.0, 0.8);
  const PixelSet middle = pixelsNot(0);
  clearScreen(p);
  drawCircle(p, 5, 470, 25, 15, 0.5, 4.0, 0.8);
  PixelSet expected;
  // The arc drawn in mid-screen is the unclipped model, moved by (-315, 230). Around (5, 470) it
  // can pass only the left and bottom edges, so only those two are tested.
  for (const auto& [x, y] : shifted(middle, 5 - 320, 470 - 240))
    if (x >= 0 && y < Vga::kHeight) expected.insert({x, y});
  EXPECT_EQ(pixelsNot(0), expected);

}

TEST_F(Draw, GivenOutlandishCircleArguments_ThenNothingBreaks) {
  drawCircle(p, 320, 240, 1e12, 15);  // huge: off the screen, and quick
  drawCircle(p, 320, 240, std::nan(""), 15);
  drawCircle(p, 320, 240, 10, 15, INFINITY, 1.0);
  drawCircle(p, 1e15, -1e15, 10, 15);
  EXPECT_TRUE(pixelsNot(0).empty());

  // Dividing 10 by an infinite aspect gives a width of 0, which leaves a vertical line of 21
  // pixels.
  drawCircle(p, 320, 240, 10, 15, kFullCircle, kFullCircle, INFINITY);  // the radius is vertical: a line
  EXPECT_EQ(pixelsNot(0), box(320, 230, 320, 250));
  clearScreen(p);
  drawCircle(p, 320, 240, -10, 15, kFullCircle, kFullCircle, -0.5);  // signs are dropped
  // Drawn in another colour over the circle with negative arguments. Had that one lit a pixel
  // elsewhere, its colour 15 would remain and the comparison would fail.
  drawCircle(p, 320, 240, 10, 14, kFullCircle, kFullCircle, 0.5);
  EXPECT_EQ(pixelsNot(0), pixelsOf(14));
}

// --- ScreenSave ---------------------------------------------------------------

TEST_F(Draw, GivenTheAboutBoxBlock_WhenSavedAndRestoredAtItsCorner_ThenTheScreenIsExactlyAsBefore) {
  paintPattern();
  const std::vector<uint8_t> before = screen();
  saveBlock(p, 120, 165, 520, 335);

  // The buffer has a fixed size whatever the block. Its first two words hold the width and height,
  // 520 - 120 + 1 = 401 and 335 - 165 + 1 = 171, which is how restoreBlock can do with a corner
  // alone.
  EXPECT_EQ(p.screen.ScreenSave.size(), size_t(kScreenSaveWords));
  EXPECT_EQ(p.screen.ScreenSave[0], 401);
  EXPECT_EQ(p.screen.ScreenSave[1], 171);
  fillBox(p, 120, 165, 520, 335, 5);
  drawText(p, "About", 200, 200, 2, 2, 15);
  restoreBlock(p, 120, 165);
  EXPECT_EQ(screen(), before);
}

TEST_F(Draw, GivenCornersInAnyOrder_WhenSaved_ThenTheSameBlockIsHeld) {
  paintPattern();
  saveBlock(p, 10, 20, 50, 30);
  // A copy, because the next save overwrites the buffer. Comparing whole buffers covers the size
  // words as well as the pixels.
  const std::vector<uint16_t> first = p.screen.ScreenSave;
  saveBlock(p, 50, 30, 10, 20);
  EXPECT_EQ(p.screen.ScreenSave, first);
  saveBlock(p, 10, 30, 50, 20);
  EXPECT_EQ(p.screen.ScreenSave, first);
}

TEST_F(Draw, GivenASavedBlock_WhenRestoredElsewhere_ThenItsPixelsAppearThereAndNothingElseChanges) {
  paintPattern();
  const std::vector<uint8_t> before = screen();
  saveBlock(p, 3, 4, 9, 6);  // 7 x 3
  restoreBlock(p, 600, 400);
  for (int y = 0; y < Vga::kHeight; ++y)
    for (int x = 0; x < Vga::kWidth; ++x) {
      const bool inside = x >= 600 && x <= 606 && y >= 400 && y <= 402;
      // Inside the restored block, (600,400) must show what was at (3,4), so the source is 597
      // columns and 396 rows back. All other pixels keep their old value.
      const uint8_t expected =
          inside ? before[size_t(y - 396) * Vga::kWidth + size_t(x - 597)] : before[size_t(y) * Vga::kWidth + x];
      ASSERT_EQ(vga().pixel(x, y), expected) << x << "," << y;
    }
}

TEST_F(Draw, GivenABlockRestoredPartlyOffTheScreen_ThenItIsClipped) {
  fillBox(p, 0, 0, 19, 19, 9);
  saveBlock(p, 0, 0, 19, 19);
  clearScreen(p);
  restoreBlock(p, 630, 470);
  // Only the lower right quarter of the 20 by 20 block is visible here. It must land on (0,0) to
  // (9,9), so clipping has to skip the hidden rows and columns in the buffer as well.
  restoreBlock(p, -10, -10);
  PixelSet expected = box(630, 470, 639, 479), corner = box(0, 0, 9, 9);
  expected.insert(corner.begin(), corner.end());
  EXPECT_EQ(pixelsNot(0), expected);
}

TEST_F(Draw, GivenASecondSave_ThenItReplacesTheFirst) {
  fillBox(p, 0, 0, 9, 9, 9);
  fillBox(p, 100, 100, 104, 104, 3);
  saveBlock(p, 0, 0, 9, 9);
  saveBlock(p, 100, 100, 104, 104);
  clearScreen(p);
  // The size comes from the second save, so 5 by 5 pixels appear. Anything left of the first block
  // would show as colour 9.
  restoreBlock(p, 0, 0);
  EXPECT_EQ(pixelsOf(3), box(0, 0, 4, 4));
  EXPECT_EQ(pixelsNot(0), pixelsOf(3));
}

TEST_F(Draw, GivenTheWholeScreen_WhenSaved_ThenOnlyTheRowsThatFitAreKept) {
  paintPattern();
  const std::vector<uint8_t> before = screen();
  saveBlock(p, 0, 0, 639, 479);
  // A word holds four pixels and two words go to the size. The division drops a last row that
  // would fit only in part.
  const int rows = (kScreenSaveWords - 2) * 4 / 640;  // 124
  EXPECT_EQ(p.screen.ScreenSave[0], 640);
  // The height stored is the number of rows kept, not the 480 asked for. A restore that relied on
  // 480 would read past the end of the buffer.
  EXPECT_EQ(p.screen.ScreenSave[1], rows);
  clearScreen(p);
  restoreBlock(p, 0, 0);
  EXPECT_EQ(std::vector<uint8_t>(vga().pixels(), vga().pixels() + rows * 640),
            std::vector<uint8_t>(before.begin(), before.begin() + rows * 640));
  EXPECT_EQ(readPixel(p, 0, rows), 0);
}

// --- Palette ----------------------------------------------------------------

TEST_F(Draw, GivenAnEntryWritten_ThenReadingItBackGivesTheValuesAndTheDacHoldsThem) {
  struct Case {
    int16_t index, red, green, blue;
  };
  for (const Case c : {Case{0, 0, 0, 0}, Case{1, 63, 0, 0}, Case{5, 10, 20, 30}, Case{12, 63, 63, 63},
                       Case{15, 1, 2, 3}}) {
    setPaletteEntry(p, c.index, c.red, c.green, c.blue);
    // No component can be -1, so an output the call failed to set would show in the comparison.
    int16_t red = -1, green = -1, blue = -1;
    readPaletteEntry(p, c.index, red, green, blue);
    EXPECT_EQ((std::array<int16_t, 3>{red, green, blue}), (std::array<int16_t, 3>{c.red, c.green, c.blue}))
        << "entry " << c.index;
    EXPECT_EQ(vga().dac()[size_t(c.index)], (Vga::Rgb6{uint8_t(c.red), uint8_t(c.green), uint8_t(c.blue)}));
  }
  // Entry 7 is not among the cases, so it shows that writing some entries leaves the others alone.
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
  explicit DacSpy(Vga& v) : vga(v) {}
  uint8_t readPort(uint16_t port) override {
    // Every access is passed on to the VGA, so the palette calls work as usual while being
    // recorded. A read has to be passed on first, since its value is part of the record.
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
  DacSpy spy(vga());
  // The VGA has to give up its ports before the spy takes the three DAC ports, 0x3C7 to 0x3C9. The
  // spy then hands each access on to it.
  m.pc.bus().detach(vga());
  m.pc.bus().attach(Vga::kDacReadIndexPort, Vga::kDacDataPort, spy);

  setPaletteEntry(p, 9, 11, 22, 33);
  int16_t red, green, blue;
  readPaletteEntry(p, 9, red, green, blue);

  using A = DacSpy::Access;
  // The index goes to 0x3C8 for writing and to 0x3C7 for reading, then three accesses to 0x3C9
  // carry red, green and blue. The DAC steps through the components by itself, so only the order
  // says which is which.
  EXPECT_EQ(spy.accesses, (std::vector<A>{{'o', 0x3C8, 9}, {'o', 0x3C9, 11}, {'o', 0x3C9, 22}, {'o', 0x3C9, 33},
                                          {'o', 0x3C7, 9}, {'i', 0x3C9, 11}, {'i', 0x3C9, 22}, {'i', 0x3C9, 33}}));
  // The spy is a local object and must leave the bus before it is destroyed. The VGA then takes
  // the DAC ports back.
  m.pc.bus().detach(spy);
  m.pc.bus().attach(Vga::kDacReadIndexPort, Vga::kDacDataPort, vga());
}

TEST_F(Draw, GivenAPaletteWrite_ThenThePixelsStayAsTheyWere) {
  paintPattern();
  const std::vector<uint8_t> before = screen();
  // Pixels hold colour numbers, not colours. A new palette entry changes how colour 3 looks but
  // not a byte of the screen.
  setPaletteEntry(p, 3, 1, 2, 3);
  EXPECT_EQ(screen(), before);
}

}  // namespace
}  // namespace vorsel::testing
