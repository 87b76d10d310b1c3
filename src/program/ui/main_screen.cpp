// SPDX-License-Identifier: LGPL-2.1-or-later
// The fixed frame of the screen: the palette, the bottom bar with its title
// words and transport buttons, and the menu bar with its three titles.
#include "state/program.h"
#include "ui/draw.h"
#include "ui/font.h"
#include "ui/menus.h"
#include "ui/flood_fill.h"
#include "ui/main_screen.h"

namespace vorsel {

namespace {

struct PaletteWrite {
  int16_t index, red, green, blue;
};

// In the order the frame programs them; 7, 9, 10 and 15 keep their standard
// values.
constexpr PaletteWrite kMainPalette[] = {
    {1, kMenuItemNormal.red, kMenuItemNormal.green, kMenuItemNormal.blue},
    {2, kMenuItemNormal.red, kMenuItemNormal.green, kMenuItemNormal.blue},
    {3, kMenuItemNormal.red, kMenuItemNormal.green, kMenuItemNormal.blue},
    {4, kMenuItemNormal.red, kMenuItemNormal.green, kMenuItemNormal.blue},
    {8, 0, 0, 0},     // dark edges
    {6, 55, 0, 0},    // transport icons
    {0, 0, 0, 29},    // view background
    {5, 0, 0, 20},    // bars, menus, panels
    {14, 45, 0, 0},   // meter background, unlit indicators
    {12, 55, 55, 0},  // lit solo, knob, faces
    {11, 33, 33, 33}, // absent channels
    {13, 0, 0, 28},   // the title words
};

constexpr int16_t kIconColour = 6, kBarColour = 5, kOutlineColour = 15, kTitleWordColour = 13;

struct Point {
  int16_t x, y;
};

// Three lines from corner to corner and back, then filled from inside.
void drawTriangle(Program& p, Point a, Point b, Point c, Point seed) {
  drawLine(p, a.x, a.y, b.x, b.y, kIconColour);
  drawLine(p, b.x, b.y, c.x, c.y, kIconColour);
  drawLine(p, c.x, c.y, a.x, a.y, kIconColour);
  floodFill(p, seed.x, seed.y, kIconColour, kIconColour);
}

void drawBottomBar(Program& p) {
  drawBoxOutline(p, 0, 445, 639, 479, kOutlineColour);
  floodFill(p, 1, 451, kBarColour, kOutlineColour);
  drawText(p, "The Zenthari", 10, 443, 2, 4, kTitleWordColour);
  drawText(p, "Vorsel Player", 406, 443, 2, 4, kTitleWordColour);
  // The tall title glyphs may cross the top edge.
  drawBoxOutline(p, 0, 445, 639, 479, kOutlineColour);

  // Stop, Play, Slower, Faster.
  for (int16_t left = 240; left < 400; left = int16_t(left + 40))
    drawBoxOutline(p, left, 450, left + 40, 475, kOutlineColour);
  fillBox(p, 250, 456, 270, 469, kIconColour);
  drawTriangle(p, {375, 457}, {375, 467}, {380, 462}, {376, 460});
  drawTriangle(p, {386, 457}, {386, 467}, {391, 462}, {387, 460});
  drawTriangle(p, {346, 457}, {346, 467}, {341, 462}, {345, 460});
  drawTriangle(p, {335, 457}, {335, 467}, {330, 462}, {334, 460});
  drawTriangle(p, {292, 454}, {292, 470}, {307, 463}, {293, 460});
}

void drawMenuBar(Program& p) {
  drawLine(p, 0, 0, 0, 24, kOutlineColour);
  drawBoxOutline(p, 0, 0, 639, 24, kOutlineColour);
  floodFill(p, 2, 15, kBarColour, kOutlineColour);
  drawText(p, "FILE", 30, 0, 1, 3, kOutlineColour);
  drawLine(p, 100, 0, 100, 24, kOutlineColour);
  drawText(p, "DISPLAY", 120, 0, 1, 3, kOutlineColour);
  drawLine(p, 200, 0, 200, 24, kOutlineColour);
  drawLine(p, 300, 0, 300, 24, kOutlineColour);
  drawText(p, "HELP", 230, 0, 1, 3, kOutlineColour);
}

}  // namespace

void drawMainScreen(Program& p) {
  for (const PaletteWrite& w : kMainPalette) setPaletteEntry(p, w.index, w.red, w.green, w.blue);
  // The item entries are back to normal, so no item is selected either.
  p.menuSelection = kMenuItemNone;
  drawBottomBar(p);
  drawMenuBar(p);
}

}  // namespace vorsel
