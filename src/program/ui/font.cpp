// SPDX-License-Identifier: LGPL-2.1-or-later
#include "ui/font.h"

#include <algorithm>

#include "state/program.h"
#include "state/rounding.h"
#include "ui/draw_pixels.h"
#include "ui/font_glyphs.h"

namespace vorsel {

void decodeFont(Program& p) {
  std::vector<uint8_t>& table = p.screen.GlyphTable;
  std::fill(table.begin(), table.end(), 0);
  const size_t bytes = std::min(table.size(), size_t(kGlyphTableBytes));
  for (int m = 0; m < kFontDataValues; ++m)
    for (int k = 0; k < 8; ++k)
      if (kFontData[m] >> k & 1 && size_t(8 * m + k) < bytes) table[size_t(8 * m + k)] = kGlyphSet;
}

// Codes outside 1 to 128 have no glyph cell: they draw nothing but still
// advance by a cell, so the rest of the text stays where it would be.
void drawText(Program& p, const std::string& text, int16_t x, int16_t y, int16_t stepX, int16_t stepY,
              int16_t colour) {
  const std::vector<uint8_t>& table = p.screen.GlyphTable;
  VideoMemory& vga = p.pc.vga();
  const uint8_t ink = uint8_t(colour & 15);
  int px = x;
  for (char ch : text) {
    const int c = uint8_t(ch);
    if (c < 1 || c > kGlyphCodes) {
      px += 9 * stepX;
      continue;
    }
    const int cell = kGlyphCellBytes * c - 82;
    for (int column = 0; column < 9; ++column) {
      int py = y;
      for (int row = 0; row < 9; ++row) {
        const int i = cell + 9 * column + row;  // byte -1, before the table, counts as clear
        if (i >= 0 && size_t(i) < table.size() && table[size_t(i)] != 0) {
          if (stepY == 1)
            vga.setPixel(px, py, ink);
          else
            fillClippedBox(vga, px, py, px + stepX, py + stepY, ink);
        }
        py += stepY;
      }
      px += stepX;
    }
  }
}

void printCentred(Program& p, int16_t row, const std::string& text) {
  const int16_t column = int16_t(roundHalfEven(41.0 - double(text.size()) / 2.0));
  setTextCursor(p, row, column);
  printLine(p, text);
}

}  // namespace vorsel
