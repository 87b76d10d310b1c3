#pragma once
// Drawing primitives of the graphics screen, the palette and ScreenSave.
// Coordinates are pixels, x 0-639 right, y 0-479 down; real coordinates are
// rounded half to even; drawing outside the screen is clipped.
#include <cstdint>

namespace vorsel {

struct Program;

void setPixel(Program& p, double x, double y, int16_t colour);
int16_t readPixel(Program& p, double x, double y);
void drawLine(Program& p, double x1, double y1, double x2, double y2, int16_t colour);
void drawBoxOutline(Program& p, double x1, double y1, double x2, double y2, int16_t colour);
void fillBox(Program& p, double x1, double y1, double x2, double y2, int16_t colour);
// Fills the area around (x, y) enclosed by pixels of colour border.
void floodFill(Program& p, double x, double y, int16_t paint, int16_t border);

// Angles in radians from the direction of increasing x, anticlockwise as
// seen on the screen (pi/2 points up); an arc runs anticlockwise from start
// to end. Aspect is vertical radius / horizontal radius.
constexpr double kFullCircle = -1.0;  // as start and end: the whole circle
void drawCircle(Program& p, double x, double y, double radius, int16_t colour, double start = kFullCircle,
                double end = kFullCircle, double aspect = 1.0);

// One block at a time, always stored from the start of ScreenSave.
void saveBlock(Program& p, double x1, double y1, double x2, double y2);
void restoreBlock(Program& p, double x, double y);

// The DAC through ports 0x3C8 / 0x3C7 and 0x3C9.
void setPaletteEntry(Program& p, int16_t index, int16_t red, int16_t green, int16_t blue);
void readPaletteEntry(Program& p, int16_t index, int16_t& red, int16_t& green, int16_t& blue);

}  // namespace vorsel
