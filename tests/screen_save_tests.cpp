// SPDX-License-Identifier: LGPL-2.1-or-later
// ScreenSave: a block of the screen saved and put back.
#include <gtest/gtest.h>

#include "ui/draw.h"
#include "ui/font.h"
#include "ui/screen_save.h"
#include "ui_screen_fixture.h"

namespace vorsel::testing {
namespace {

using Draw = GraphicsScreen;

// --- ScreenSave ---------------------------------------------------------------

TEST_F(Draw, GivenTheAboutBoxBlock_WhenSavedAndRestoredAtItsCorner_ThenTheScreenIsExactlyAsBefore) {
  paintPattern();
  const std::vector<uint8_t> before = screen();
  saveBlock(p, 120, 165, 520, 335);

  // The buffer's size is the constant kScreenSaveWords whatever the block's size, and its first
  // two words hold the width and height. Both corners belong to the block, so 520 - 120 + 1 = 401
  // and 335 - 165 + 1 = 171.
  EXPECT_EQ(p.screen.ScreenSave.size(), size_t(kScreenSaveWords));
  EXPECT_EQ(p.screen.ScreenSave[0], 401);
  EXPECT_EQ(p.screen.ScreenSave[1], 171);
  // Overwrites the block so that the restore has pixels to bring back. The comparison covers the
  // whole screen, so it also needs the box and the text to stay inside the saved block.
  fillBox(p, 120, 165, 520, 335, 5);
  drawText(p, "About", 200, 200, 2, 2, 15);
  restoreBlock(p, 120, 165);
  EXPECT_EQ(screen(), before);
}

TEST_F(Draw, GivenCornersInAnyOrder_WhenSaved_ThenTheSameBlockIsHeld) {
  paintPattern();
  saveBlock(p, 10, 20, 50, 30);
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
      // The block moved by (597, 396), so the pixel at (600, 400) must be the one that was at (3,
      // 4).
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
  restoreBlock(p, -10, -10);
  // The 20 x 20 block would cover 630 to 649 across and 470 to 489 down, then -10 to 9 both ways.
  // Only the 10 x 10 corner on the screen may be drawn each time, with no wrap to the opposite
  // edge.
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
  restoreBlock(p, 0, 0);
  EXPECT_EQ(pixelsOf(3), box(0, 0, 4, 4));
  // No pixel of colour 9 from the first, larger block may come back.
  EXPECT_EQ(pixelsNot(0), pixelsOf(3));
}

TEST_F(Draw, GivenTheWholeScreen_WhenSaved_ThenOnlyTheRowsThatFitAreKept) {
  paintPattern();
  const std::vector<uint8_t> before = screen();
  saveBlock(p, 0, 0, 639, 479);
  // Two words go to the size and each other word holds four pixels. The division drops a row that
  // would fit only in part.
  const int rows = (kScreenSaveWords - 2) * 4 / 640;  // 124
  EXPECT_EQ(p.screen.ScreenSave[0], 640);
  EXPECT_EQ(p.screen.ScreenSave[1], rows);
  clearScreen(p);
  restoreBlock(p, 0, 0);
  EXPECT_EQ(std::vector<uint8_t>(vga().pixels(), vga().pixels() + rows * 640),
            std::vector<uint8_t>(before.begin(), before.begin() + rows * 640));
  // Row 124 is the first one not kept, so it stays as clearScreen left it.
  EXPECT_EQ(readPixel(p, 0, rows), 0);
}

}  // namespace
}  // namespace vorsel::testing
