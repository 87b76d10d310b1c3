// SPDX-License-Identifier: LGPL-2.1-or-later
// The 9x9 font: its data, decodeFont, drawText at every scale, and the
// character grid's centred lines.
#include <gtest/gtest.h>

#include <bit>

#include "ui/font.h"
#include "ui/font_glyphs.h"
#include "ui_screen_fixture.h"

namespace vorsel::testing {
namespace {

// Whether the glyph image of code c has the pixel in cell column
// `column`, cell row `row`: images sit in columns 0-7 and rows 1-8.
bool glyphPixel(int c, int column, int row) {
  // Row 0 and column 8 of the 9 x 9 cell are margin, and images are stored from code 1 at index 0.
  // Rejecting other codes here keeps the index c - 1 inside the table.
  if (c < 1 || c > kGlyphCodes || column > 7 || row < 1 || row > 8) return false;
  // Bit 7 is the leftmost column, and the shift binds before the mask. The first image row of 'A'
  // is 0x30, so columns 2 and 3 are set in cell row 1.
  return kGlyphRows[c - 1][row - 1] >> (7 - column) & 1;
}

// drawText as its algorithm states it, drawn straight from the glyph images.
PixelSet expectedText(const std::string& text, int x, int y, int stepX, int stepY) {
  PixelSet set;
  // The pen position carries on from character to character and is not reset, so character n
  // starts at x + 9 * n * stepX.
  int px = x;
  for (char ch : text) {
    // The cast keeps codes from 0x80 up positive where char is signed; without it "\x80" would
    // become -128 and lose its glyph.
    const int c = uint8_t(ch);
    // The pen moves in the column loop's own step, so the continue below skips one row only. A
    // code without a glyph still advances the full nine columns.
    for (int column = 0; column < 9; ++column, px += stepX)
      for (int row = 0; row < 9; ++row) {
        if (!glyphPixel(c, column, row)) continue;
        const int py = y + row * stepY;
        // With stepY 1 a glyph pixel is one dot, whatever stepX is. Otherwise it is a box with
        // both corners included, stepX + 1 by stepY + 1 for positive steps, so neighbouring boxes
        // share an edge: steps 1 and 3 give 2 x 4.
        const int x2 = stepY == 1 ? px : px + stepX, y2 = stepY == 1 ? py : py + stepY;
        // min and max put the corners in order for negative steps, and a step of 0 leaves the box
        // one pixel thick in that direction. Clipping is done per pixel, so a box partly off the
        // screen keeps its visible part.
        for (int bx = std::min(px, x2); bx <= std::max(px, x2); ++bx)
          for (int by = std::min(py, y2); by <= std::max(py, y2); ++by)
            if (bx >= 0 && bx < Vga::kWidth && by >= 0 && by < Vga::kHeight) set.insert({bx, by});
      }
  }
  return set;
}

// The base constructor runs first and allocates the glyph table, which decodeFont then fills.
// Tests that call decodeFont themselves derive from GraphicsScreen directly.
class Font : public GraphicsScreen {
 protected:
  Font() { decodeFont(p); }
};

// --- Font data and decodeFont -------------------------------------------------

TEST(FontData, BeginsWithTheSixteenValuesOfTheOriginalsTable) {
  const std::vector<int> expected = {126, 2, 85, 138, 21, 171, 82, 32, 63, 0, 252, 252, 91, 247, 236, 217};
  EXPECT_EQ(std::vector<int>(kFontData.begin(), kFontData.begin() + 16), expected);
}

TEST(FontData, CarriesExactlyThePixelsOfTheGlyphImages) {
  // Only the totals are compared here. That each pixel is in its right place is checked by the
  // decoding test below.
  int bits = 0, pixels = 0;
  for (int m = 0; m < kFontDataValues; ++m) bits += std::popcount(unsigned(kFontData[m]));
  for (int c = 1; c <= kGlyphCodes; ++c)
    for (int row = 0; row < 8; ++row) pixels += std::popcount(unsigned(kGlyphRows[c - 1][row]));
  EXPECT_EQ(bits, pixels);
}

TEST(FontData, TheEmptyCodesHaveNoPixels) {
  for (int c : {7, 9, 10, 11, 12, 13, 28, 29, 30, 31, 32})
    for (int row = 0; row < 8; ++row) EXPECT_EQ(kGlyphRows[c - 1][row], 0) << "code " << c;
}

TEST_F(GraphicsScreen, GivenAStaleTable_WhenTheFontIsDecoded_ThenEveryCellHoldsItsGlyphColumnByColumn) {
  // 99 stands in for stale contents, so a byte that decodeFont skips instead of clearing shows up
  // as a mismatch.
  std::fill(p.screen.GlyphTable.begin(), p.screen.GlyphTable.end(), 99);
  decodeFont(p);

  const std::vector<uint8_t>& table = p.screen.GlyphTable;
  ASSERT_EQ(table.size(), size_t(kGlyphTableBytes));
  for (int c = 1; c <= kGlyphCodes; ++c)
    for (int j = 0; j < 81; ++j) {
      // Cells are 81 bytes, stored column by column: byte j is column j / 9, row j % 9. Code 1
      // would start at -1, so its first byte, a margin pixel, has no place in the table. Code 2
      // starts at 80 and code 128 ends at 10366.
      const int i = 81 * c - 82 + j;
      if (i < 0) continue;  // before the table: clear
      EXPECT_EQ(table[size_t(i)], glyphPixel(c, j / 9, j % 9) ? kGlyphSet : 0) << "code " << c << " byte " << j;
    }
  EXPECT_EQ(table[kGlyphTableBytes - 1], 0) << "the last byte belongs to no cell";
}

// Code 65, 'A': 30 78 CC CC FC CC CC 00 in cell rows 1 to 8.
TEST_F(GraphicsScreen, GivenTheDecodedFont_ThenTheCellOfATellsItsFirstColumnTopToBottom) {
  decodeFont(p);
  // For 'A' this is 5265 - 82 = 5183. A column takes nine bytes, so column 2 begins 18 further on.
  const int cell = 81 * 65 - 82;
  std::string column0, column2;
  for (int row = 0; row < 9; ++row) {
    column0 += p.screen.GlyphTable[size_t(cell + row)] ? '#' : '.';
    column2 += p.screen.GlyphTable[size_t(cell + 18 + row)] ? '#' : '.';
  }
  // Column 0 is bit 7 of each image byte, set in CC CC FC CC CC, which are cell rows 3 to 7.
  // Column 2 is bit 5, set in 30, 78 and FC: rows 1, 2 and 5.
  EXPECT_EQ(column0, "...#####.");
  EXPECT_EQ(column2, ".##..#...");
}

// --- drawText -----------------------------------------------------------------

TEST_F(Font, GivenA_AtTheOriginAtScaleOne_ThenOnlyRowsOneToSevenAndColumnsZeroToFiveAreSet) {
  drawText(p, "A", 0, 0, 1, 1, 15);

  EXPECT_EQ(picture(0, 0, 10, 10), (std::vector<std::string>{
                                       "..........",
                                       "..##......",
                                       ".####.....",
                                       "##..##....",
                                       "##..##....",
                                       "######....",
                                       "##..##....",
                                       "##..##....",
                                       "..........",
                                       "..........",
                                   }));
  // The picture covers only a 10 x 10 corner; this line and the loop look at the whole screen, so
  // a stray pixel elsewhere fails too.
  EXPECT_EQ(pixelsNot(0), pixelsOf(15));
  for (const auto& [x, y] : pixelsNot(0)) {
    EXPECT_GE(y, 1);
    EXPECT_LE(y, 7);
    EXPECT_LE(x, 5);
  }
}

TEST_F(Font, GivenTwoCharactersAtStepXTwo_ThenTheSecondCellIsEighteenPixelsRightOfTheFirst) {
  drawText(p, "AA", 100, 50, 2, 1, 15);

  PixelSet first, second;
  // 118 is 100 + 9 * 2, the left edge of the second cell.
  for (const auto& [x, y] : pixelsNot(0)) (x < 118 ? first : second).insert({x, y});
  PixelSet shifted;
  for (const auto& [x, y] : first) shifted.insert({x + 18, y});
  // Two empty sets would also compare equal, so the first must be shown to hold something.
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(second, shifted);
  // The set is ordered by x first, so its first element is a leftmost pixel. Column 0 of 'A' has
  // pixels, which puts it at the start of the cell.
  EXPECT_EQ(first.begin()->first, 100);
}

TEST_F(Font, GivenStepXTwoAndStepYOne_ThenGlyphPixelsAreSingleDotsTwoApart) {
  drawText(p, "A", 0, 0, 2, 1, 15);
  // Row 5 of A is ######: six dots on every other column.
  EXPECT_EQ(picture(0, 5, 13, 1)[0], "#.#.#.#.#.#..");
  EXPECT_EQ(picture(0, 1, 13, 1)[0], "....#.#......");
  EXPECT_EQ(pixelsNot(0), expectedText("A", 0, 0, 2, 1));
}

TEST_F(Font, GivenStepXOneAndStepYThree_ThenEachGlyphPixelIsATwoByFourBlockOnAOneByThreeGrid) {
  // '.' (code 46) is the 2 x 2 square in cell columns 2-3, rows 6-7.
  drawText(p, ".", 10, 20, 1, 3, 15);
  // Blocks from (2,18)-(3,21), (3,18)-(4,21), (2,21)-(3,24), (3,21)-(4,24), offset by (10,20).
  EXPECT_EQ(picture(10, 20, 6, 27), (std::vector<std::string>{
                                        "......", "......", "......", "......", "......", "......",
                                        "......", "......", "......", "......", "......", "......",
                                        "......", "......", "......", "......", "......", "......",
                                        "..###.", "..###.", "..###.", "..###.", "..###.", "..###.",
                                        "..###.", "......", "......",
                                    }));

  // Code 1's pixel in cell column 2, row 3 has no set neighbour: alone it
  // is one 2 x 4 block, from (2, 9) to (3, 12).
  clearScreen(p);
  drawText(p, "\x01", 0, 0, 1, 3, 15);
  EXPECT_EQ(picture(2, 7, 3, 8), (std::vector<std::string>{"...", "...", "##.", "##.", "##.", "##.", "...", "..."}));
  EXPECT_EQ(pixelsNot(0), expectedText("\x01", 0, 0, 1, 3));
}

TEST_F(Font, GivenAnyScale_ThenTheScreenShowsTheGlyphsAsDrawTextsAlgorithmDrawsThem) {
  struct Case {
    std::string text;
    int x, y, stepX, stepY;
  };
  // Besides plain scales, these cover steps of 0, where columns or rows fall on one line, and
  // negative steps, which draw leftwards and upwards. "Edge" and "Left" run over the screen's
  // borders, and \x7F and \x80 are the last two codes with a cell.
  const std::vector<Case> cases = {
      {"Vorsel 1.11", 3, 4, 1, 1},   {"FILE", 17, 2, 2, 2},        {"DISPLAY", 0, 100, 1, 2},
      {"Help!", 50, 60, 3, 3},       {"Wide", 10, 10, 4, 1},       {"Tall", 10, 10, 1, 5},
      {"Zero", 30, 30, 0, 2},        {"Flat", 30, 30, 2, 0},       {"Back", 300, 300, -2, -2},
      {"\x01\x02\x7F\x80", 5, 5, 1, 1}, {"Edge", 620, 470, 2, 2},  {"Left", -20, -5, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " at step " + std::to_string(c.stepX) + "x" + std::to_string(c.stepY));
    clearScreen(p);
    drawText(p, c.text, int16_t(c.x), int16_t(c.y), int16_t(c.stepX), int16_t(c.stepY), 9);
    EXPECT_EQ(pixelsNot(0), expectedText(c.text, c.x, c.y, c.stepX, c.stepY));
    EXPECT_EQ(pixelsNot(0), pixelsOf(9));
  }
}

TEST_F(Font, GivenAPaintedBackground_WhenTextIsDrawn_ThenClearGlyphPixelsLeaveItAsItWas) {
  paintPattern();
  // The pattern uses colour 15 as well, so the text can't be picked out by colour. Each pixel is
  // compared with this copy instead.
  const std::vector<uint8_t> before = screen();
  drawText(p, "Info", 200, 200, 2, 2, 15);

  const PixelSet glyph = expectedText("Info", 200, 200, 2, 2);
  for (int y = 0; y < Vga::kHeight; ++y)
    for (int x = 0; x < Vga::kWidth; ++x) {
      const uint8_t expected = glyph.count({x, y}) ? 15 : before[size_t(y) * Vga::kWidth + x];
      ASSERT_EQ(vga().pixel(x, y), expected) << x << "," << y;
    }
}

TEST_F(Font, GivenAnEmptyText_ThenNothingIsDrawn) {
  paintPattern();
  const std::vector<uint8_t> before = screen();
  drawText(p, "", 10, 10, 2, 2, 15);
  EXPECT_EQ(screen(), before);
}

// Codes outside 1 to 128 have no cell: they draw nothing, and the next
// character still moves on by a cell.
TEST_F(Font, GivenCodesWithoutAGlyph_ThenTheyDrawNothingButStillAdvanceACell) {
  // The zero code needs the count constructor: a string built from the literal "\0" would be empty
  // and test nothing.
  for (const std::string& bad : {std::string(1, '\0'), std::string("\x81"), std::string("\xFF")}) {
    SCOPED_TRACE(int(uint8_t(bad[0])));
    clearScreen(p);
    drawText(p, bad, 10, 10, 1, 1, 15);
    EXPECT_TRUE(pixelsNot(0).empty());

    drawText(p, "A" + bad + "A", 10, 10, 2, 2, 15);
    // The third character starts two cells on, at 10 + 2 * 18 = 46, with the code in question
    // taking up the cell between.
    PixelSet expected = expectedText("A", 10, 10, 2, 2), third = expectedText("A", 10 + 2 * 18, 10, 2, 2);
    expected.insert(third.begin(), third.end());
    EXPECT_EQ(pixelsNot(0), expected);
  }
}

TEST_F(Font, GivenTheBlankCodeThirtyTwo_ThenItAdvancesWithoutDrawing) {
  drawText(p, "A A", 0, 0, 1, 1, 15);
  PixelSet expected = expectedText("A", 0, 0, 1, 1), third = expectedText("A", 18, 0, 1, 1);
  expected.insert(third.begin(), third.end());
  EXPECT_EQ(pixelsNot(0), expected);
}

// --- printCentred -----------------------------------------------------------

TEST_F(GraphicsScreen, GivenTextsOfSeveralLengths_WhenCentred_ThenTheyStartAtFortyOneMinusHalfTheLengthRoundedToEven) {
  struct Case {
    int length;
    int16_t column;
  };
  // The rounding applies to the whole difference, not to the half length: length 5 gives 38.5 and
  // length 7 gives 37.5, and both go to the even 38. Length 80 fills the row from column 1.
  for (const Case c : {Case{64, 9}, Case{5, 38}, Case{7, 38}, Case{1, 40}, Case{0, 41}, Case{2, 40}, Case{3, 40},
                       Case{80, 1}}) {
    SCOPED_TRACE("length " + std::to_string(c.length));
    const std::string text(size_t(c.length), 'W');
    clearScreen(p);
    printCentred(p, 4, text);
    const std::vector<uint8_t> centred = screen();
    // Checked for the empty text too, where the screens are equally blank and only the cursor
    // shows that the line was ended.
    EXPECT_EQ(p.screen.cursorRow, 5);
    EXPECT_EQ(p.screen.cursorColumn, 1);

    clearScreen(p);
    setTextCursor(p, 4, c.column);
    printLine(p, text);
    EXPECT_EQ(screen(), centred);
  }
}

TEST_F(GraphicsScreen, GivenACentredLine_ThenItsFirstCharacterIsInTheCellOfItsColumn) {
  setTextColour(p, 15);
  printCentred(p, 2, "Hello");  // column 38: x from 296, row 2: y from 16
  for (const auto& [x, y] : pixelsNot(0)) {
    // Columns count from 1, so column 38 starts at 8 * 37 = 296, and five characters end before 8
    // * 42 = 336.
    EXPECT_GE(x, 8 * 37);
    EXPECT_LT(x, 8 * 42);
    EXPECT_GE(y, 16);
    EXPECT_LT(y, 32);
  }
  EXPECT_FALSE(pixelsNot(0).empty());
  // The bounds above would also hold for text that began a cell too far right, so the first cell
  // must itself contain pixels.
  PixelSet firstCell;
  for (const auto& [x, y] : pixelsNot(0))
    if (x < 8 * 38) firstCell.insert({x, y});
  EXPECT_FALSE(firstCell.empty()) << "the H is in column 38";
}

}  // namespace
}  // namespace vorsel::testing
