#pragma once
// Drawing primitives of the graphics screen, the palette and ScreenSave.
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
// Fills the area around (x, y) enclosed by pixels of colour border, as BASIC's
// PAINT: every pixel reachable through horizontal and vertical neighbours that
// is not of the border colour, so a diagonal line's corner-to-corner pixels
// hold it. A seed on a border pixel fills nothing. Iterative, any area size.
void floodFill(Program& p, double x, double y, int16_t paint, int16_t border);

// Angles in radians from the direction of increasing x, anticlockwise as
// seen on the screen (pi/2 points up); an arc runs anticlockwise from start
// to end (start 3.0, end 0.2: the lower arc). Aspect is vertical radius /
// horizontal radius: below 1 the radius is horizontal, otherwise vertical;
// aspect 0 draws a flat horizontal line. A closed, gap-free thin outline.
constexpr double kFullCircle = -1.0;  // as start and end: the whole circle; as start alone 0, as end alone 2 pi
void drawCircle(Program& p, double x, double y, double radius, int16_t colour, double start = kFullCircle,
                double end = kFullCircle, double aspect = 1.0);

// One block at a time, always stored from the start of ScreenSave: width and
// height in words 0 and 1, then four 4-bit pixels per word, row by row (the
// 401 x 171 About block takes 17145 of the 20001 words).
void saveBlock(Program& p, double x1, double y1, double x2, double y2);
void restoreBlock(Program& p, double x, double y);

// The DAC through ports 0x3C8 / 0x3C7 and 0x3C9.
void setPaletteEntry(Program& p, int16_t index, int16_t red, int16_t green, int16_t blue);
void readPaletteEntry(Program& p, int16_t index, int16_t& red, int16_t& green, int16_t& blue);

}  // namespace vorsel
