// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The program's own 9x9 bitmap font, drawn at any scale with drawText, and
// the character grid's centred lines.
#include <array>
#include <cstdint>
#include <string>

namespace vorsel {

struct Program;

constexpr int kFontDataValues = 1296;
extern const std::array<uint8_t, kFontDataValues> kFontData;

void decodeFont(Program& p);
// Single pixels when stepY is 1, else (stepX + 1) x (stepY + 1) blocks on a
// stepX x stepY grid; each character advances 9 x stepX. Codes outside 1 to
// 128 have no glyph: they draw nothing but still advance.
void drawText(Program& p, const std::string& text, int16_t x, int16_t y, int16_t stepX, int16_t stepY,
              int16_t colour);
// From column 41 - length / 2, rounded half to even, of the 80 x 30 grid.
void printCentred(Program& p, int16_t row, const std::string& text);

}  // namespace vorsel
