// SPDX-License-Identifier: LGPL-2.1-or-later
// The VGA: the DAC behind its ports, mode sets, the code page 437 font, the
// graphics screen's character grid and the text screen.
#include "machine/vga.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "machine/port_bus.h"

namespace vorsel {
namespace {

class VgaTest : public ::testing::Test {
 protected:
  // Three writes to the data port make one entry, and the index then moves on by itself. Calls in
  // a row therefore fill consecutive entries after one index write.
  void writeDacEntry(uint8_t red, uint8_t green, uint8_t blue) {
    bus.out(Vga::kDacDataPort, red);
    bus.out(Vga::kDacDataPort, green);
    bus.out(Vga::kDacDataPort, blue);
  }
  Vga::Rgb6 readDacEntry() {
    // Every read moves the port on to the next component, so the three reads must stay in this
    // order.
    const uint8_t red = bus.in(Vga::kDacDataPort);
    const uint8_t green = bus.in(Vga::kDacDataPort);
    const uint8_t blue = bus.in(Vga::kDacDataPort);
    return {red, green, blue};
  }

  // Members are built in the order they are declared, and vga is constructed on the bus, so bus
  // has to come first.
  PortBus bus;
  Vga vga{bus};
};

// Expects a glyph of 16 bytes, one per row. A solid glyph gives 8 * 16 = 128, the highest count
// possible.
int bitsSet(const uint8_t* glyph) {
  int n = 0;
  for (int row = 0; row < 16; ++row) n += std::popcount(glyph[row]);
  return n;
}

// --- DAC ---------------------------------------------------------------------

TEST_F(VgaTest, GivenAWriteIndex_WhenTwoEntriesAreWritten_ThenBothChangeAndReadBackThroughThePorts) {
  bus.out(Vga::kDacWriteIndexPort, 5);
  writeDacEntry(1, 2, 3);
  writeDacEntry(4, 5, 6);

  EXPECT_EQ(vga.dac()[5], (Vga::Rgb6{1, 2, 3}));
  EXPECT_EQ(vga.dac()[6], (Vga::Rgb6{4, 5, 6}));
  // The index has moved on to 7 by now, but moving alone must not change an entry.
  EXPECT_EQ(vga.dac()[7], Vga::standardPalette()[7]);

  bus.out(Vga::kDacReadIndexPort, 5);
  EXPECT_EQ(readDacEntry(), (Vga::Rgb6{1, 2, 3}));
  EXPECT_EQ(readDacEntry(), (Vga::Rgb6{4, 5, 6}));
  EXPECT_EQ(readDacEntry(), Vga::standardPalette()[7]);
}

TEST_F(VgaTest, GivenAWriteIndex_WhenOnlyTwoComponentsArrive_ThenTheEntryWaitsForTheThird) {
  bus.out(Vga::kDacWriteIndexPort, 3);
  bus.out(Vga::kDacDataPort, 10);
  bus.out(Vga::kDacDataPort, 20);
  // The first two components are held back; the entry changes as a whole when blue arrives.
  EXPECT_EQ(vga.dac()[3], Vga::standardPalette()[3]);

  bus.out(Vga::kDacDataPort, 30);
  EXPECT_EQ(vga.dac()[3], (Vga::Rgb6{10, 20, 30}));
}

TEST_F(VgaTest, GivenValuesWiderThanSixBits_WhenWritten_ThenOnlyTheLowSixBitsAreKept) {
  bus.out(Vga::kDacWriteIndexPort, 2);
  // The mask is 0x3F: 0xFF and 0x7F both become 63, while 0x40 has only bit 6 set and becomes 0.
  writeDacEntry(0xFF, 0x40, 0x7F);
  EXPECT_EQ(vga.dac()[2], (Vga::Rgb6{63, 0, 63}));
}

TEST_F(VgaTest, GivenAnyWriteIndex_WhenAnEntryIsWritten_ThenItLandsOnTheIndexModuloSixteen) {
  struct Case {
    uint8_t index;
    int entry;
  };
  // 0x21 is 33, and 33 mod 16 = 1. 16 is the first index that wraps and 0xFF the highest there is.
  for (const Case c : {Case{0, 0}, Case{15, 15}, Case{16, 0}, Case{0x21, 1}, Case{0xFF, 15}}) {
    SCOPED_TRACE(int(c.index));
    // The mode set brings back the standard palette, so the entry written by the case before
    // doesn't count as a change in this one.
    vga.setMode(Vga::Mode::Graphics);
    bus.out(Vga::kDacWriteIndexPort, c.index);
    writeDacEntry(7, 8, 9);
    // Looking at all 16 entries also catches a write that lands on the right entry and on another
    // one as well.
    for (int i = 0; i < 16; ++i) {
      const Vga::Rgb6 expected = i == c.entry ? Vga::Rgb6{7, 8, 9} : Vga::standardPalette()[i];
      EXPECT_EQ(vga.dac()[i], expected) << i;
    }
  }
}

TEST_F(VgaTest, GivenTheLastEntry_WhenWritingAndReadingOnward_ThenBothIndicesWrapToEntryZero) {
  bus.out(Vga::kDacWriteIndexPort, 15);
  // This fills entry 15 and takes the index past the end, so the next entry lands on 0 without a
  // new index write.
  writeDacEntry(1, 1, 1);
  writeDacEntry(2, 2, 2);
  EXPECT_EQ(vga.dac()[0], (Vga::Rgb6{2, 2, 2}));

  bus.out(Vga::kDacReadIndexPort, 15);
  EXPECT_EQ(readDacEntry(), (Vga::Rgb6{1, 1, 1}));
  EXPECT_EQ(readDacEntry(), (Vga::Rgb6{2, 2, 2}));
}

TEST_F(VgaTest, GivenAReadStoppedHalfway_WhenANewReadIndexIsSet_ThenReadingStartsAtRedAgain) {
  bus.out(Vga::kDacWriteIndexPort, 4);
  writeDacEntry(11, 12, 13);
  bus.out(Vga::kDacReadIndexPort, 2);
  // Takes only the red of entry 2, leaving the port at green. If setting the index kept that
  // position, the next read would return 12 instead of 11.
  bus.in(Vga::kDacDataPort);

  bus.out(Vga::kDacReadIndexPort, 4);
  EXPECT_EQ(readDacEntry(), (Vga::Rgb6{11, 12, 13}));
}

// --- Mode sets ---------------------------------------------------------------

// The standard colours follow the IRGB rule: each primary bit gives 42, the
// intensity bit adds 21 to all three, and colour 6 is brown (half green).
TEST(VgaPalette, GivenTheStandardPalette_ThenEveryColourFollowsTheIrgbRule) {
  const auto& palette = Vga::standardPalette();
  for (int i = 0; i < 16; ++i) {
    const int intensity = i & 8 ? 21 : 0;
    // Bit 2 is red, bit 1 green and bit 0 blue. Colour 12 is 8 + 4: red 42 + 21 = 63, green and
    // blue 21 each.
    Vga::Rgb6 expected{uint8_t((i & 4 ? 42 : 0) + intensity), uint8_t((i & 2 ? 42 : 0) + intensity),
                       uint8_t((i & 1 ? 42 : 0) + intensity)};
    // Only the dark colour is halved, to 42, 21, 0. Its bright partner, colour 14, keeps the
    // rule's 63, 63, 21.
    if (i == 6) expected.green = 21;
    EXPECT_EQ(palette[i], expected) << "colour " << i;
  }
}

TEST_F(VgaTest, GivenAChangedDacAndAHalfWrittenEntry_WhenTheModeIsSet_ThenTheStandardPaletteAndPortStateReturn) {
  bus.out(Vga::kDacWriteIndexPort, 1);
  writeDacEntry(63, 63, 63);
  // Leaves the port at entry 9 with its red already taken, the state that the mode set has to
  // drop.
  bus.out(Vga::kDacWriteIndexPort, 9);
  bus.out(Vga::kDacDataPort, 50);

  vga.setMode(Vga::Mode::Graphics);
  EXPECT_EQ(vga.dac(), Vga::standardPalette());

  // The half-written entry is forgotten: three bytes now make entry 0.
  writeDacEntry(5, 6, 7);
  // Had the port state survived, 5 and 6 would have completed entry 9 as 50, 5, 6 and the 7 would
  // have become the red of entry 10.
  EXPECT_EQ(vga.dac()[0], (Vga::Rgb6{5, 6, 7}));
  EXPECT_EQ(vga.dac()[9], Vga::standardPalette()[9]);
}

TEST_F(VgaTest, GivenADrawnScreen_WhenEitherModeIsSet_ThenPixelsAndTextAreCleared) {
  // Both the pixels and the text cells are dirtied for either mode, since a mode set clears the
  // two of them and not just the one it is about to show.
  for (Vga::Mode mode : {Vga::Mode::Graphics, Vga::Mode::Text}) {
    vga.setPixel(0, 0, 9);
    vga.setPixel(639, 479, 15);
    vga.setTextCell(0, 0, 'X', 0x4E);
    vga.setTextCell(24, 79, 'Y', 0x1F);

    vga.setMode(mode);
    EXPECT_EQ(vga.mode(), mode);
    int lit = 0;
    // Counting the lit pixels gives one failure at most, rather than one for each of the 640 x
    // 480.
    for (int i = 0; i < Vga::kWidth * Vga::kHeight; ++i) lit += vga.pixels()[i] != 0;
    EXPECT_EQ(lit, 0);
    for (int row = 0; row < Vga::kTextRows; ++row)
      for (int column = 0; column < Vga::kTextColumns; ++column) {
        ASSERT_EQ(vga.textCell(row, column).character, ' ');
        ASSERT_EQ(vga.textCell(row, column).attribute, 0x07);
      }
  }
}

// --- Font --------------------------------------------------------------------

TEST(VgaFont, GivenTheLetterA_ThenItHasTheClassicVgaShape) {
  // The IBM VGA's 8x16 'A': a pointed top over two legs joined by a bar.
  const uint8_t classic[16] = {0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE,
                               0xC6, 0xC6, 0xC6, 0xC6, 0x00, 0x00, 0x00, 0x00};
  for (int row = 0; row < 16; ++row) EXPECT_EQ(kFont8x16['A'][row], classic[row]) << "row " << row;
}

TEST(VgaFont, GivenTheBlockAndShadeCharacters_ThenTheyAreFullAndOfRisingDensity) {
  for (int row = 0; row < 16; ++row) EXPECT_EQ(kFont8x16[0xDB][row], 0xFF) << "row " << row;
  const int light = bitsSet(kFont8x16[0xB0]), medium = bitsSet(kFont8x16[0xB1]), dark = bitsSet(kFont8x16[0xB2]);
  EXPECT_GT(light, 0);
  EXPECT_LT(light, medium);
  EXPECT_LT(medium, dark);
  // 128 would be a solid block, so the darkest shade must still have gaps.
  EXPECT_LT(dark, 128);
}

TEST(VgaFont, GivenTheBoxDrawingLines_ThenTheyAreInCodePage437Places) {
  // 0xC4 is a single horizontal line: exactly one full row.
  int full_rows = 0, other_bits = 0;
  for (int row = 0; row < 16; ++row) {
    full_rows += kFont8x16[0xC4][row] == 0xFF;
    // Rows that aren't full add their bits here, so a total of 0 means that the other 15 rows are
    // blank.
    other_bits += kFont8x16[0xC4][row] != 0xFF ? std::popcount(kFont8x16[0xC4][row]) : 0;
  }
  EXPECT_EQ(full_rows, 1);
  EXPECT_EQ(other_bits, 0);
  // 0xB3 is a single vertical line: the same non-empty row from top to bottom.
  EXPECT_NE(kFont8x16[0xB3][0], 0);
  for (int row = 1; row < 16; ++row) EXPECT_EQ(kFont8x16[0xB3][row], kFont8x16[0xB3][0]) << "row " << row;
}

TEST(VgaFont, GivenTheSymbolCodes_ThenTheSmileysAreDrawnAndTheBlanksAreEmpty) {
  EXPECT_GT(bitsSet(kFont8x16[0x01]), 0);
  EXPECT_GT(bitsSet(kFont8x16[0x02]), bitsSet(kFont8x16[0x01]));  // the filled smiley
  EXPECT_EQ(bitsSet(kFont8x16[0x00]), 0);
  EXPECT_EQ(bitsSet(kFont8x16[' ']), 0);
}

TEST(VgaFont, GivenCodePage437Codes_ThenTheirUnicodeCodePointsAreTheStandardOnes) {
  struct Case {
    uint8_t code;
    char32_t unicode;
  };
  // The samples include both ends of the table, where 0x00 maps to a plain space and 0xFF to a
  // no-break space, and control codes, which map to their pictures.
  for (const Case c : {Case{0x00, U' '}, Case{0x01, U'☺'}, Case{0x1F, U'▼'}, Case{'A', U'A'},
                       Case{0x7F, U'⌂'}, Case{0x80, U'Ç'}, Case{0xB0, U'░'}, Case{0xC9, U'╔'},
                       Case{0xDB, U'█'}, Case{0xE1, U'ß'}, Case{0xFE, U'■'}, Case{0xFF, U'\u00A0'}})
    EXPECT_EQ(cp437ToUnicode(c.code), c.unicode) << std::hex << int(c.code);
}

// --- Graphics character grid ---------------------------------------------------

TEST_F(VgaTest, GivenAFilledScreen_WhenACharacterIsDrawnInTheGrid_ThenOnlyItsCellChangesWithTheLeftmostBitOnTheLeft) {
  // Colour 5 is neither the character's 12 nor the 0 of its clear pixels, so untouched pixels can
  // be told from those drawn as background.
  for (int y = 0; y < Vga::kHeight; ++y)
    for (int x = 0; x < Vga::kWidth; ++x) vga.setPixel(x, y, 5);

  vga.drawGridCharacter(2, 3, 'A', 12);

  for (int y = 0; y < Vga::kHeight; ++y)
    for (int x = 0; x < Vga::kWidth; ++x) {
      // Grid rows and columns count from 0 and cells are 8 x 16, so row 2, column 3 starts at x =
      // 24, y = 32.
      const bool inside = x >= 24 && x < 32 && y >= 32 && y < 48;
      // The glyph is looked up only for pixels inside the cell, which keeps the row y - 32 within
      // 0 to 15. At x = 27, 0x10 << 3 = 0x80, so that pixel is set.
      const uint8_t expected = !inside ? 5 : (kFont8x16['A'][y - 32] << (x - 24)) & 0x80 ? 12 : 0;
      ASSERT_EQ(vga.pixel(x, y), expected) << x << "," << y;
    }
  // Row 2 of 'A' is 0x10: the fourth pixel from the left.
  EXPECT_EQ(vga.pixel(24 + 3, 32 + 2), 12);
  EXPECT_EQ(vga.pixel(24 + 4, 32 + 2), 0);
}

TEST_F(VgaTest, GivenTheLastGridCell_WhenDrawn_ThenItFillsTheBottomRightCorner) {
  vga.drawGridCharacter(Vga::kGridRows - 1, Vga::kGridColumns - 1, 0xDB, 9);
  EXPECT_EQ(vga.pixel(639, 479), 9);
  // The last cell's top-left corner is at 640 - 8 = 632 and 480 - 16 = 464. The pixel to its left
  // must stay clear.
  EXPECT_EQ(vga.pixel(632, 464), 9);
  EXPECT_EQ(vga.pixel(631, 479), 0);
}

// --- Text screen -------------------------------------------------------------

TEST_F(VgaTest, GivenTextCellsWithAttributes_WhenRendered_ThenGlyphsTakeTheForegroundAndTheRestTheBackground) {
  struct Case {
    uint8_t attribute;
    uint8_t foreground, background;
  };
  // The low four bits are the foreground and the next three the background. In 0xC9 the foreground
  // is 9, and the high digit 0xC without its top bit is 4.
  const Case cases[] = {{0x07, 7, 0}, {0x1E, 14, 1}, {0x70, 0, 7}, {0x4F, 15, 4}, {0xC9, 9, 4} /* blink ignored */};
  for (int i = 0; i < int(std::size(cases)); ++i) {
    // The full block shows the foreground alone, the blank the background alone, and the 'A' both
    // in one cell.
    vga.setTextCell(i, 0, 0xDB, cases[i].attribute);
    vga.setTextCell(i, 1, ' ', cases[i].attribute);
    vga.setTextCell(i, 2, 'A', cases[i].attribute);
  }
  std::vector<uint8_t> image;
  vga.renderText(image);
  ASSERT_EQ(image.size(), size_t(Vga::kWidth) * Vga::kTextPixelHeight);

  for (int i = 0; i < int(std::size(cases)); ++i) {
    SCOPED_TRACE(int(cases[i].attribute));
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 8; ++x) {
        const uint8_t* line = &image[size_t(i * 16 + y) * Vga::kWidth];
        ASSERT_EQ(line[x], cases[i].foreground);
        ASSERT_EQ(line[8 + x], cases[i].background);
        const bool set = (kFont8x16['A'][y] << x) & 0x80;
        ASSERT_EQ(line[16 + x], set ? cases[i].foreground : cases[i].background);
      }
  }
  // An untouched cell: the blank in light grey on black.
  EXPECT_EQ(image[size_t(399) * Vga::kWidth + 639], 0);
}

TEST_F(VgaTest, GivenATextScreen_WhenScrolledUp_ThenRowsMoveUpAndTheBottomRowIsBlankInTheGivenAttribute) {
  vga.setTextCell(1, 4, 'B', 0x1F);
  // Placed in the bottom row, so it has to be copied up to row 23 and its old cell blanked as
  // well.
  vga.setTextCell(24, 0, 'Z', 0x2A);

  vga.scrollTextUp(0x30);

  EXPECT_EQ(vga.textCell(0, 4).character, 'B');
  EXPECT_EQ(vga.textCell(0, 4).attribute, 0x1F);
  EXPECT_EQ(vga.textCell(23, 0).character, 'Z');
  // The whole row is checked, because a scroll that left the old contents behind would show only
  // at column 0, where the 'Z' was.
  for (int column = 0; column < Vga::kTextColumns; ++column) {
    EXPECT_EQ(vga.textCell(24, column).character, ' ');
    EXPECT_EQ(vga.textCell(24, column).attribute, 0x30);
  }
}

}  // namespace
}  // namespace vorsel
