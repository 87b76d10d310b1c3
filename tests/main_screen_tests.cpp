// SPDX-License-Identifier: LGPL-2.1-or-later
// The main screen's frame: its palette, the bars and their texts, the
// transport buttons and their icons.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "desk.h"
#include "ui/main_screen.h"

namespace vorsel::testing {
namespace {

// The expected count follows from the table below: entries 7, 9, 10 and 15 hold their standard
// colours, which leaves 16 - 4 = 12 to program. A redundant write to one of those four would fail
// the count even though the colours came out right.
TEST(MainScreen, ProgramsTwelvePaletteEntriesAndKeepsTheOthersStandard) {
  Desk desk;
  desk.spyOnPalette();
  drawMainScreen(desk.p);
  EXPECT_EQ(desk.spy.entryWrites, 12);
  const std::array<Vga::Rgb6, 16> want = {{{0, 0, 29},   {35, 0, 35},  {35, 0, 35},   {35, 0, 35},
                                           {35, 0, 35},  {0, 0, 20},   {55, 0, 0},    Vga::standardPalette()[7],
                                           {0, 0, 0},    {21, 21, 63}, {21, 63, 21},  {33, 33, 33},
                                           {55, 55, 0},  {0, 0, 28},   {45, 0, 0},    {63, 63, 63}}};
  for (size_t n = 0; n < 16; ++n) EXPECT_EQ(desk.pc.vga().dac()[n], want[n]) << "entry " << n;
  // The table takes entry 7 from standardPalette(), so this literal pins the colour itself in case
  // that function changes.
  EXPECT_EQ(desk.pc.vga().dac()[7], (Vga::Rgb6{42, 42, 42}));
}

// The menu bar as the frame should leave it: white outline, dividers and
// titles on colour 5, nothing else.
TEST(MainScreen, TheMenuBarHoldsItsTitlesWhereDrawTextPutsThemOnColour5) {
  Desk desk;
  drawMainScreen(desk.p);
  // Starting from the drawn screen makes the pixels outside the bar equal by construction. Rows 0
  // to 24 are then repainted in full, so only they are tested.
  Screen want = desk.screen();
  paint(want, 0, 0, 639, 24, 5);
  outline(want, 0, 0, 639, 24, 15);
  for (int x : {100, 200, 300}) paint(want, x, 0, x, 24, 15);
  paintText(want, desk.p, "FILE", 30, 0, 1, 3, 15);
  paintText(want, desk.p, "DISPLAY", 120, 0, 1, 3, 15);
  paintText(want, desk.p, "HELP", 230, 0, 1, 3, 15);
  EXPECT_EQ(desk.screen(), want) << firstDifferences(desk.screen(), want);
}

struct Triangle {
  double ax, ay, bx, by, cx, cy;
  // Signed distance of a pixel centre from the edges: positive inside.
  double inset(double x, double y) const {
    // Distance from the line through two corners. The centroid's side decides the sign, so corners
    // may be listed in either direction, as the left- and right-pointing icons need.
    auto edge = [&](double x1, double y1, double x2, double y2) {
      double nx = y2 - y1, ny = x1 - x2, len = std::hypot(nx, ny);
      double d = ((x - x1) * nx + (y - y1) * ny) / len;
      double side = ((cx + ax + bx) / 3 - x1) * nx + ((cy + ay + by) / 3 - y1) * ny;
      return side > 0 ? d : -d;
    };
    // The nearest edge decides. For the first icon below, (377, 462) is 2 from the upright base
    // and about 2.12 from each slanted edge, so its inset is 2.
    return std::min({edge(ax, ay, bx, by), edge(bx, by, cx, cy), edge(cx, cy, ax, ay)});
  }
};

TEST(MainScreen, TheBottomBarHasItsTitleWordsButtonsAndFilledIcons) {
  Desk desk;
  drawMainScreen(desk.p);
  const Screen got = desk.screen();

  // Everything but the four triangle icons, exactly.
  Screen want = got;
  paint(want, 0, 443, 639, 444, 0);
  paint(want, 1, 446, 638, 478, 5);
  paintText(want, desk.p, "The Zenthari", 10, 443, 2, 4, 13);
  paintText(want, desk.p, "Vorsel Player", 406, 443, 2, 4, 13);
  outline(want, 0, 445, 639, 479, 15);
  // Each button is 40 wide and starts on the last column of the one before, so neighbours share a
  // white line, at x = 280 for instance.
  for (int left : {240, 280, 320, 360}) outline(want, left, 450, left + 40, 475, 15);
  paint(want, 250, 456, 270, 469, 6);
  const Triangle icons[] = {{375, 457, 375, 467, 380, 462}, {386, 457, 386, 467, 391, 462},
                            {346, 457, 346, 467, 341, 462}, {335, 457, 335, 467, 330, 462},
                            {292, 454, 292, 470, 307, 463}};
  // Pixels inside a triangle or within 1.5 of its edges are left out of the exact comparison, so
  // it does not depend on how the slanted edges are rounded to pixels.
  auto nearIcon = [&](int x, int y) {
    for (const Triangle& t : icons)
      if (t.inset(x, y) > -1.5) return true;
    return false;
  };
  for (int y = 443; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      if (!nearIcon(x, y)) {
        EXPECT_EQ(at(got, x, y), at(want, x, y)) << x << "," << y;
      }

  // The icons: filled inside, the button's colour 5 just around them.
  for (const Triangle& t : icons)
    for (int y = 450; y < 476; ++y)
      for (int x = 241; x < 400; ++x) {
        // From 1 inside the edge inwards the pixel must be filled; between 1.5 and 3 outside it
        // must be background. The band between is not judged here. The ring also skips pixels near
        // another icon, since the paired triangles stand close together, and the white button
        // outlines.
        double d = t.inset(x, y);
        if (d >= 1.0) {
          EXPECT_EQ(at(got, x, y), 6) << "inside at " << x << "," << y;
        } else if (d < -1.5 && d > -3.0 && !nearIcon(x, y) && at(want, x, y) != 15) {
          EXPECT_EQ(at(got, x, y), 5) << "around at " << x << "," << y;
        }
      }
}

TEST(MainScreen, LeavesTheViewAreaAlone) {
  Desk desk;
  // Any 16 neighbouring pixels of a row hold all 16 colours, so a stray fill in one colour cannot
  // go unnoticed.
  for (int y = 25; y <= 442; ++y)
    for (int x = 0; x < 640; ++x) desk.pc.vga().setPixel(x, y, uint8_t((x + y) % 16));
  const Screen before = desk.screen();
  drawMainScreen(desk.p);
  const Screen after = desk.screen();
  for (int y = 25; y <= 442; ++y)
    for (int x = 0; x < 640; ++x) ASSERT_EQ(at(after, x, y), at(before, x, y)) << x << "," << y;
}

}  // namespace
}  // namespace vorsel::testing
