#pragma once
// The program's own 9x9 bitmap font, drawn at any scale with drawText, and
// the character grid's centred lines.
#include <cstdint>
#include <string>

namespace vorsel {

struct Program;

constexpr int kFontDataValues = 1296;
extern const uint8_t kFontData[kFontDataValues];

void decodeFont(Program& p);
void drawText(Program& p, const std::string& text, int16_t x, int16_t y, int16_t stepX, int16_t stepY,
              int16_t colour);
void printCentred(Program& p, int16_t row, const std::string& text);

}  // namespace vorsel
