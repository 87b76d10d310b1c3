// SPDX-License-Identifier: LGPL-2.1-or-later
// Pixels, lines, boxes and the palette of the graphics screen.
#include "ui/draw.h"

#include <cstdlib>
#include <utility>

#include "state/program.h"
#include "ui/draw_pixels.h"

namespace vorsel {

namespace {

int64_t floorDiv(int64_t a, int64_t b) {  // b > 0
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// The pixel nearest to the exact line at step t of `run` steps along the
// major axis; halves go to the larger coordinate.
int minorCoordinate(int start, int64_t rise, int64_t run, int64_t t) {
  return int(start + floorDiv(2 * t * rise + run, 2 * run));
}

}  // namespace

void setPixel(Program& p, double x, double y, int16_t colour) {
  p.pc.vga().setPixel(pixelCoordinate(x), pixelCoordinate(y), uint8_t(colour & 15));
}

// Off the screen the answer is -1, as BASIC's POINT gives: no colour.
int16_t readPixel(Program& p, double x, double y) {
  const int px = pixelCoordinate(x), py = pixelCoordinate(y);
  if (px < 0 || px >= VideoMemory::kWidth || py < 0 || py >= VideoMemory::kHeight) return -1;
  return p.pc.vga().pixel(px, py);
}

// One pixel per column when the line is at least as wide as it is tall, else
// one per row, each the pixel nearest to the exact line (halves go down or
// right), so both end points are drawn, a 45-degree line is the plain
// staircase (x1 + t, y1 +- t), and swapping the end points draws the same
// pixels. Only the steps whose major coordinate lies on the screen are walked.
void drawLine(Program& p, double x1, double y1, double x2, double y2, int16_t colour) {
  VideoMemory& vga = p.pc.vga();
  const uint8_t ink = uint8_t(colour & 15);
  int ax = pixelCoordinate(x1), ay = pixelCoordinate(y1), bx = pixelCoordinate(x2), by = pixelCoordinate(y2);
  if (std::abs(int64_t(bx) - ax) >= std::abs(int64_t(by) - ay)) {
    if (bx < ax) std::swap(ax, bx), std::swap(ay, by);
    const int64_t run = int64_t(bx) - ax, rise = int64_t(by) - ay;
    if (run == 0) return vga.setPixel(ax, ay, ink);
    // The VU meters erase a row with a level line on every pass.
    if (rise == 0) return fillClippedBox(vga, ax, ay, bx, ay, ink);
    for (int x = std::max(ax, 0); x <= std::min(bx, VideoMemory::kWidth - 1); ++x)
      vga.setPixel(x, minorCoordinate(ay, rise, run, x - ax), ink);
  } else {
    if (by < ay) std::swap(ax, bx), std::swap(ay, by);
    const int64_t run = int64_t(by) - ay, rise = int64_t(bx) - ax;
    if (rise == 0) return fillClippedBox(vga, ax, ay, ax, by, ink);
    for (int y = std::max(ay, 0); y <= std::min(by, VideoMemory::kHeight - 1); ++y)
      vga.setPixel(minorCoordinate(ax, rise, run, y - ay), y, ink);
  }
}

void drawBoxOutline(Program& p, double x1, double y1, double x2, double y2, int16_t colour) {
  VideoMemory& vga = p.pc.vga();
  const uint8_t ink = uint8_t(colour & 15);
  const int ax = pixelCoordinate(x1), ay = pixelCoordinate(y1), bx = pixelCoordinate(x2), by = pixelCoordinate(y2);
  fillClippedBox(vga, ax, ay, bx, ay, ink);
  fillClippedBox(vga, ax, by, bx, by, ink);
  fillClippedBox(vga, ax, ay, ax, by, ink);
  fillClippedBox(vga, bx, ay, bx, by, ink);
}

void fillBox(Program& p, double x1, double y1, double x2, double y2, int16_t colour) {
  fillClippedBox(p.pc.vga(), pixelCoordinate(x1), pixelCoordinate(y1), pixelCoordinate(x2), pixelCoordinate(y2),
                 uint8_t(colour & 15));
}

void setPaletteEntry(Program& p, int16_t index, int16_t red, int16_t green, int16_t blue) {
  p.pc.out(VideoMemory::kDacWriteIndexPort, uint8_t(index));
  p.pc.out(VideoMemory::kDacDataPort, uint8_t(red));
  p.pc.out(VideoMemory::kDacDataPort, uint8_t(green));
  p.pc.out(VideoMemory::kDacDataPort, uint8_t(blue));
}

void readPaletteEntry(Program& p, int16_t index, int16_t& red, int16_t& green, int16_t& blue) {
  p.pc.out(VideoMemory::kDacReadIndexPort, uint8_t(index));
  red = p.pc.in(VideoMemory::kDacDataPort);
  green = p.pc.in(VideoMemory::kDacDataPort);
  blue = p.pc.in(VideoMemory::kDacDataPort);
}

}  // namespace vorsel
