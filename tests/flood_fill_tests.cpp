// SPDX-License-Identifier: LGPL-2.1-or-later
// Filling an enclosed area, as BASIC's PAINT.
#include <gtest/gtest.h>

#include "ui/draw.h"
#include "ui/flood_fill.h"
#include "ui_screen_fixture.h"

namespace vorsel::testing {
namespace {

using Draw = GraphicsScreen;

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
  const std::vector<uint8_t> before = screen();

  floodFill(p, 320, 240, 5, 15);

  for (int y = 0; y < Vga::kHeight; ++y)
    for (int x = 0; x < Vga::kWidth; ++x) {
      const uint8_t expected = y >= 26 && y <= 444 ? 5 : before[size_t(y) * Vga::kWidth + x];
      ASSERT_EQ(vga().pixel(x, y), expected) << x << "," << y;
    }
}

TEST_F(Draw, GivenAnEmptyScreen_WhenFilled_ThenTheScreenEdgesBoundIt) {
  floodFill(p, 0, 479, 9, 15);
  EXPECT_EQ(pixelsOf(9).size(), size_t(Vga::kWidth * Vga::kHeight));
}

TEST_F(Draw, GivenABoxOutline_WhenFilledInside_ThenTheFillStopsAtTheBorder) {
  drawBoxOutline(p, 100, 100, 200, 150, 15);
  fillBox(p, 120, 120, 130, 130, 3);  // something inside, painted over
  floodFill(p, 150, 125, 4, 15);
  EXPECT_EQ(pixelsOf(4), box(101, 101, 199, 149));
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
  for (int y = 201; y <= 279; ++y)
    for (int x = 300 - (40 - std::abs(y - 240)) + 1; x <= 300 + (40 - std::abs(y - 240)) - 1; ++x) inside.insert({x, y});
  EXPECT_EQ(pixelsOf(4), inside);
  EXPECT_EQ(readPixel(p, 0, 0), 0);
}

// The pixels beside the area, inside the rectangle around it, keep their
// colours to the bit: nothing the fill did on its way stays behind.
TEST_F(Draw, GivenColoursAroundADiamond_WhenFilledInside_ThenEveryPixelOutsideItKeepsItsColour) {
  for (int y = 0; y < Vga::kHeight; ++y)
    for (int x = 0; x < Vga::kWidth; ++x) vga().setPixel(x, y, uint8_t((x * 7 + y * 13 + x * y) % 15));
  drawLine(p, 300, 200, 340, 240, 15);
  drawLine(p, 340, 240, 300, 280, 15);
  drawLine(p, 300, 280, 260, 240, 15);
  drawLine(p, 260, 240, 300, 200, 15);
  const std::vector<uint8_t> before = screen();
  floodFill(p, 300, 240, 4, 15);

  const std::vector<uint8_t> after = screen();
  for (int y = 0; y < Vga::kHeight; ++y)
    for (int x = 0; x < Vga::kWidth; ++x) {
      const bool inside = y > 200 && y < 280 && std::abs(x - 300) < 40 - std::abs(y - 240);
      const size_t at = size_t(y) * Vga::kWidth + size_t(x);
      ASSERT_EQ(after[at], inside ? 4 : before[at]) << x << "," << y;
    }
}

TEST_F(Draw, GivenABoxWithAOnePixelGapInAnEdge_WhenFilledInside_ThenThePaintLeaksOut) {
  drawBoxOutline(p, 100, 100, 200, 150, 15);
  setPixel(p, 150, 150, 0);
  floodFill(p, 150, 125, 4, 15);
  EXPECT_EQ(readPixel(p, 0, 0), 4);
  EXPECT_EQ(readPixel(p, 150, 150), 4);
}

TEST_F(Draw, GivenASeedOnABorderPixelOrOffTheScreen_ThenNothingIsFilled) {
  drawBoxOutline(p, 100, 100, 200, 150, 15);
  const std::vector<uint8_t> before = screen();
  floodFill(p, 100, 120, 4, 15);
  floodFill(p, -1, 120, 4, 15);
  floodFill(p, 320, 480, 4, 15);
  EXPECT_EQ(screen(), before);
}

TEST_F(Draw, GivenThePaintColourAlreadyInside_ThenTheFillPassesThroughIt) {
  drawBoxOutline(p, 100, 100, 200, 150, 15);
  drawLine(p, 150, 101, 150, 149, 4);  // a wall of the paint colour is no border
  floodFill(p, 120, 125, 4, 15);
  EXPECT_EQ(pixelsOf(4), box(101, 101, 199, 149));
}

TEST_F(Draw, GivenPaintEqualToBorder_ThenTheAreaBecomesBorderColouredAndTheFillEnds) {
  drawBoxOutline(p, 100, 100, 200, 150, 15);
  floodFill(p, 150, 125, 15, 15);
  EXPECT_EQ(pixelsOf(15), box(100, 100, 200, 150));
}

}  // namespace
}  // namespace vorsel::testing
