// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// Drawing primitives of the graphics screen: pixels, lines and boxes; the palette.
// Coordinates are pixels, x 0-639 right, y 0-479 down; real coordinates are
// rounded half to even; drawing outside the screen is clipped.
#include <cstdint>

namespace vorsel {

struct Program;

// Colours use their low four bits.
void setPixel(Program& p, double x, double y, int16_t colour);
// -1 off the screen, as BASIC's POINT.
int16_t readPixel(Program& p, double x, double y);
// Both end points included; one pixel per column (or per row when steeper
// than 45 degrees), the nearest to the exact line, exact halves going down
// (or right); a 45-degree line is the plain staircase. The same pixels
// whichever end comes first.
void drawLine(Program& p, double x1, double y1, double x2, double y2, int16_t colour);
// Corners in any order, edges included.
void drawBoxOutline(Program& p, double x1, double y1, double x2, double y2, int16_t colour);
void fillBox(Program& p, double x1, double y1, double x2, double y2, int16_t colour);

// The DAC through ports 0x3C8 / 0x3C7 and 0x3C9.
void setPaletteEntry(Program& p, int16_t index, int16_t red, int16_t green, int16_t blue);
void readPaletteEntry(Program& p, int16_t index, int16_t& red, int16_t& green, int16_t& blue);

}  // namespace vorsel
