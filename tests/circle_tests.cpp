// SPDX-License-Identifier: LGPL-2.1-or-later
// Circles, ellipses and arcs, pixel by pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "state/rounding.h"
#include "ui/circle.h"
#include "ui/draw.h"
#include "ui/flood_fill.h"
#include "ui_screen_fixture.h"

namespace vorsel::testing {
namespace {

using Draw = GraphicsScreen;

// --- Circles, ellipses and arcs ---------------------------------------------

struct Extent {
  int left, right, top, bottom;
  // Lets a test compare all four edges in a single EXPECT_EQ.
  bool operator==(const Extent&) const = default;
};
// Finds the smallest box around the set, edges included. An empty set comes back inverted, with
// left at INT32_MAX and right at INT32_MIN, so it can't equal the box of a drawn shape.
Extent extentOf(const PixelSet& set) {
  // Each edge starts at the far end of the range, so the first pixel replaces all four.
  Extent e{INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN};
  for (const auto& [x, y] : set) {
    e.left = std::min(e.left, x), e.right = std::max(e.right, x);
    e.top = std::min(e.top, y), e.bottom = std::max(e.bottom, y);
  }
  return e;
}

TEST_F(Draw, GivenACircle_ThenItsOutlineLiesOnTheRadiusAndReachesItInEveryDirection) {
  for (int r : {1, 2, 5, 10, 29, 100}) {
    // The trace names the radius when one of the checks in the loop fails.
    SCOPED_TRACE("radius " + std::to_string(r));
    clearScreen(p);
    drawCircle(p, 320, 240, r, 15);
    const PixelSet lit = pixelsNot(0);
    // Both tips are included, so a circle of radius r is 2r + 1 pixels wide: radius 1 spans 319 to
    // 321.
    EXPECT_EQ(extentOf(lit), (Extent{320 - r, 320 + r, 240 - r, 240 + r}));
    for (const auto& [x, y] : {std::pair{320 + r, 240}, {320 - r, 240}, {320, 240 - r}, {320, 240 + r}})
      EXPECT_TRUE(lit.count({x, y}));
    // No pixel centre may stray 0.75 or more from the true circle. At radius 10 the outline has a
    // pixel 3 across and 10 up, at distance 10.44, which is off by 0.44.
    for (const auto& [x, y] : lit) EXPECT_LT(std::abs(std::hypot(x - 320, y - 240) - r), 0.75) << x << "," << y;
    // Everything that is lit has the colour asked for, with no other colour left among the outline
    // pixels.
    EXPECT_EQ(lit, pixelsOf(15));
  }
}

TEST_F(Draw, GivenARadiusTen_ThenTheOutlineIsThePictureOfTheMidpointCircle) {
  // Centre 10 and radius 10 cover 0 to 20 on both axes, so the 21 by 21 picture holds the whole
  // circle and its tips touch all four borders.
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
  // Up to aspect 1 the radius is rx, and ry is radius times aspect: 14 * 15/16 = 13.125 gives 13.
  // Above 1 the radius is ry, and rx is radius divided by aspect: 30 / 1.1 = 27.27 gives 27.
  struct Case {
    double radius, aspect;
    int rx, ry;
  };
  for (const Case c : {Case{20, 0.5, 20, 10}, Case{4, 0.4, 4, 2}, Case{14, 15.0 / 16, 14, 13}, Case{20, 2, 10, 20},
                       Case{30, 1.1, 27, 30}, Case{30, 1, 30, 30}, Case{12, 3, 4, 12},
                       // exact halves stay inside: 1.5 and 3.5 reach 1 and 3
                       Case{5, 0.3, 5, 1}, Case{7, 0.5, 7, 3}, Case{14, 4.0 / 16, 14, 3}, Case{7, 2, 3, 7}}) {
    SCOPED_TRACE("radius " + std::to_string(c.radius) + " aspect " + std::to_string(c.aspect));
    clearScreen(p);
    drawCircle(p, 300, 200, c.radius, 15, kFullCircle, kFullCircle, c.aspect);
    const PixelSet lit = pixelsNot(0);
    EXPECT_EQ(extentOf(lit), (Extent{300 - c.rx, 300 + c.rx, 200 - c.ry, 200 + c.ry}));
    // The box alone would also accept extreme pixels that lie off the axes, so the four tips are
    // looked up by position.
    EXPECT_TRUE(lit.count({300 + c.rx, 200}) && lit.count({300 - c.rx, 200}));
    EXPECT_TRUE(lit.count({300, 200 + c.ry}) && lit.count({300, 200 - c.ry}));
    // Symmetric about both axes.
    for (const auto& [x, y] : lit) EXPECT_TRUE(lit.count({600 - x, y}) && lit.count({x, 400 - y})) << x << "," << y;
  }
}

// The staff view's note head: radius 4, aspect 0.4.
TEST_F(Draw, GivenTheNoteHeadEllipse_ThenItIsTheFlatRingOfPartFiveOne) {
  drawCircle(p, 10, 5, 4, 15, kFullCircle, kFullCircle, 0.4);  // vertical radius 1.6: two rows
  // The window starts at (5, 2), which puts the centre at column 5, row 3. Its empty margin shows
  // that nothing is lit beyond 4 pixels sideways or 2 up and down.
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
  // The vertical radius is 0, so only row 390 is lit, from 225 - 14 to 225 + 14.
  EXPECT_EQ(pixelsNot(0), box(211, 390, 239, 390));

  clearScreen(p);  // the mouth at volume 0: the arc from 3.0 to 0.2 is the same line
  // Running from 3.0 to 0.2 the arc passes pi and 2 pi, the left and right tips, so even flattened
  // it spans the full width.
  drawCircle(p, 225, 390, 14, 8, 3.0, 0.2, 0.0);
  EXPECT_EQ(pixelsNot(0), box(211, 390, 239, 390));
}

TEST_F(Draw, GivenTheArcFromThreeToPointTwo_ThenItIsTheLowerArc) {
  drawCircle(p, 320, 240, 20, 15);
  const PixelSet full = pixelsNot(0);
  clearScreen(p);
  // The end is smaller than the start, so the arc runs on through 2 pi to reach 0.2. Swapping the
  // two angles, as below, gives the other part of the circle.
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
    // 20 sin 0.2 is 3.97, which rounds to 4 rows above the centre.
    EXPECT_GE(y, 240 - 4) << "no higher than 20 sin 0.2 above the centre";
  }
  // Its ends: angle 3.0 (left, 2.8 above the centre) and angle 0.2 (right, 4 above).
  EXPECT_EQ(extentOf(lower).top, 240 - 4);
  // Starts below the arc, so the first pixel of the left half replaces it. The overall top can't
  // serve here, because the right end reaches higher.
  int leftTop = 480;
  for (const auto& [x, y] : lower)
    if (x < 320) leftTop = std::min(leftTop, y);
  // 20 sin 3.0 is 2.82, so the left end lies 3 rows up.
  EXPECT_EQ(leftTop, 240 - 3);
  for (const auto& [x, y] : upper) {
    EXPECT_TRUE(full.count({x, y}));
    // The upper arc's lowest end is the one at angle 3.0, about 2.8 rows up; the bound leaves it a
    // pixel of slack.
    EXPECT_LE(y, 240 - 2);
  }
  PixelSet both = lower;
  both.insert(upper.begin(), upper.end());
  // Together the two arcs leave no gap where they meet. They may share pixels at the ends, since a
  // set ignores duplicates.
  EXPECT_EQ(both, full);
}

TEST_F(Draw, GivenQuarterArcs_ThenAnglesTurnAnticlockwiseWithHalfPiUp) {
  const double pi = std::numbers::pi;
  struct Case {
    double start, end;
    int sx, sy;  // the quadrant's signs on the screen
  };
  // Screen y grows downwards, so the quarter from 0 to pi/2, right and up, has the signs 1 and -1.
  for (const Case c : {Case{0, pi / 2, 1, -1}, Case{pi / 2, pi, -1, -1}, Case{pi, 3 * pi / 2, -1, 1},
                       Case{3 * pi / 2, 2 * pi, 1, 1}}) {
    clearScreen(p);
    drawCircle(p, 320, 240, 30, 15, c.start, c.end);
    const PixelSet lit = pixelsNot(0);
    // Keeps the sign checks below from passing on an empty or nearly empty arc.
    EXPECT_GT(lit.size(), 30u);
    for (const auto& [x, y] : lit) {
      // Zero is allowed because pixels on an axis belong to both neighbouring quarters.
      EXPECT_GE((x - 320) * c.sx, 0) << x << "," << y;
      EXPECT_GE((y - 240) * c.sy, 0) << x << "," << y;
    }
  }
}

TEST_F(Draw, GivenStartOrEndLeftOut_ThenTheyAreZeroAndAFullTurn) {
  // kFullCircle stands for an angle left out: as the start it must act as 0, and as the end,
  // further down, as 2 pi.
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
      // If the shorter radius rounds to 0 the outline is a line through the centre, with no inside
      // to fill. The smallest one here, 2 / 3.5 = 0.57, rounds to 1 and stays in.
      if (roundHalfEven(aspect < 1 ? r * aspect : r / aspect) < 1) continue;
      SCOPED_TRACE("radius " + std::to_string(r) + " aspect " + std::to_string(aspect));
      clearScreen(p);
      drawCircle(p, 320, 240, r, 15, kFullCircle, kFullCircle, aspect);
      // Measured before the fill, while the outline is the only thing on the screen.
      const Extent e = extentOf(pixelsNot(0));
      floodFill(p, 320, 240, 12, 15);
      // Paint escaping through a gap in the outline would spread over the background and reach
      // this corner.
      EXPECT_EQ(readPixel(p, 0, 0), 0);
      const Extent painted = extentOf(pixelsOf(12));
      EXPECT_GT(painted.left, e.left);
      EXPECT_LT(painted.right, e.right);
    }
}

TEST_F(Draw, GivenTheVolumeFace_WhenDrawnAsPartFiveTwoSays_ThenTheFillCoversTheHeadOnly) {
  const int cx = 225;
  // Aspect 1.1 makes 30 the vertical radius and 30 / 1.1, rounded to 27, the horizontal one.
  drawCircle(p, cx, 380, 30, 15, kFullCircle, kFullCircle, 1.1);
  floodFill(p, cx, 390, 12, 15);
  fillBox(p, cx - 12, 365, cx - 9, 380, 8);
  // The aspects are 0, 0.625 and 0.9375, giving mouth heights of 0, 9 and 13. The lowest row is
  // 391 + 13 = 404, still above the chin at 410, so the mouths leave the head's outline alone.
  for (int v : {0, 10, 15}) {
    drawCircle(p, cx, 390, 14, 8, 3.0, 0.2, v / 16.0);
    drawCircle(p, cx, 391, 14, 8, 3.0, 0.2, v / 16.0);
  }
  const Extent head = extentOf(pixelsOf(15));
  EXPECT_EQ(head, (Extent{cx - 27, cx + 27, 350, 410}));
  const Extent face = extentOf(pixelsOf(12));
  // The paint ends exactly one pixel inside the outline on each side, so it neither leaks nor
  // leaves a rim.
  EXPECT_EQ(face, (Extent{cx - 26, cx + 26, 351, 409}));
  // This pixel and the next lie just outside the head, above its top row 350 and left of its edge
  // at cx - 27.
  EXPECT_EQ(readPixel(p, cx, 349), 0);
  EXPECT_EQ(readPixel(p, cx - 28, 380), 0);
}

TEST_F(Draw, GivenARadiusOfZero_ThenTheCircleIsItsCentrePixel) {
  // The halves in the centre go to 100 and 50, not to 101 and 51.
  drawCircle(p, 100.5, 50.5, 0, 7);
  EXPECT_EQ(pixelsNot(0), (PixelSet{{100, 50}}));
}

TEST_F(Draw, GivenCirclesReachingOffTheScreen_ThenTheVisiblePartIsDrawnAsElsewhere) {
  // The same arc drawn wholly on the screen serves as the reference for the clipped one.
  drawCircle(p, 320, 240, 25, 15, 0.5, 4.0, 0.8);
  const PixelSet middle = pixelsNot(0);
  clearScreen(p);
  drawCircle(p, 5, 470, 25, 15, 0.5, 4.0, 0.8);
  PixelSet expected;
  // Moving the reference by (-315, 230) puts its centre at (5, 470). It then crosses only the left
  // and bottom edges, so those are the only two bounds to test.
  for (const auto& [x, y] : shifted(middle, 5 - 320, 470 - 240))
    if (x >= 0 && y < Vga::kHeight) expected.insert({x, y});
  EXPECT_EQ(pixelsNot(0), expected);

}

TEST_F(Draw, GivenOutlandishCircleArguments_ThenNothingBreaks) {
  // None of these four calls may light a pixel; they are checked together afterwards.
  drawCircle(p, 320, 240, 1e12, 15);  // huge: off the screen, and quick
  drawCircle(p, 320, 240, std::nan(""), 15);
  drawCircle(p, 320, 240, 10, 15, INFINITY, 1.0);
  drawCircle(p, 1e15, -1e15, 10, 15);
  EXPECT_TRUE(pixelsNot(0).empty());

  // The horizontal radius is 10 / infinity = 0, leaving column 320 from 230 to 250.
  drawCircle(p, 320, 240, 10, 15, kFullCircle, kFullCircle, INFINITY);  // the radius is vertical: a line
  EXPECT_EQ(pixelsNot(0), box(320, 230, 320, 250));
  clearScreen(p);
  drawCircle(p, 320, 240, -10, 15, kFullCircle, kFullCircle, -0.5);  // signs are dropped
  // Drawn over the first ellipse in another colour: if the shapes differed, pixels of colour 15
  // would remain and the sets would not match.
  drawCircle(p, 320, 240, 10, 14, kFullCircle, kFullCircle, 0.5);
  EXPECT_EQ(pixelsNot(0), pixelsOf(14));
}

}  // namespace
}  // namespace vorsel::testing
