// SPDX-License-Identifier: LGPL-2.1-or-later
// floodFill, as BASIC's PAINT: paint the area around the seed that pixels of
// the border colour enclose.
#include <algorithm>
#include <vector>

#include "state/program.h"
#include "ui/draw.h"
#include "ui/draw_pixels.h"
#include "ui/flood_fill.h"

namespace vorsel {

// The area is every pixel reachable from the seed through horizontal and
// vertical neighbours without crossing a border-coloured pixel; pixels of any
// other colour inside it, the paint colour included, are painted over. So a
// border whose pixels touch only at their corners (a diagonal line) still
// holds the paint, and the screen's edges bound it too. A seed on a border
// pixel, or off the screen, paints nothing.
//
// Scanline order with an explicit stack of seeds: each seed's run is widened
// to the border on both sides and painted, and the first pixel of every
// paintable run just above and below it becomes a new seed. A pixel's mark,
// not the paint colour, tells which pixels are done, so the fill ends even
// when paint and border are the same colour or the area holds paint already.
// The mark is a bit above the four of the colour in the screen's own memory
// (no map to clear at each of the thirty fills that draw the screen), taken
// off again over the rectangle the fill touched before it returns.
void floodFill(Program& p, double x, double y, int16_t paint, int16_t border) {
  constexpr int W = VideoMemory::kWidth, H = VideoMemory::kHeight;
  constexpr uint8_t kColourBits = 15, kDone = 16;
  VideoMemory& vga = p.pc.vga();
  const int sx = pixelCoordinate(x), sy = pixelCoordinate(y);
  if (sx < 0 || sx >= W || sy < 0 || sy >= H) return;
  const uint8_t ink = uint8_t(paint & kColourBits), wall = uint8_t(border & kColourBits);
  if (vga.pixel(sx, sy) == wall) return;

  // The screen's memory itself: the seed's run is painted at least; the rows
  // painted are told as written once the fill knows them, at its end.
  uint8_t* const screen = vga.pixelRows(sy, sy);
  const uint8_t painted = uint8_t(ink | kDone);
  // Neither done (marked) nor border.
  auto open = [&](const uint8_t* row, int px) { return row[px] <= kColourBits && row[px] != wall; };

  struct Seed {
    int16_t x, y;
  };
  std::vector<Seed> stack;
  stack.push_back({int16_t(sx), int16_t(sy)});
  int top = sy, bottom = sy, leftmost = sx, rightmost = sx;
  while (!stack.empty()) {
    const Seed s = stack.back();
    stack.pop_back();
    uint8_t* const row = screen + size_t(s.y) * W;
    if (!open(row, s.x)) continue;
    int left = s.x, right = s.x;
    while (left > 0 && open(row, left - 1)) --left;
    while (right < W - 1 && open(row, right + 1)) ++right;
    std::fill(row + left, row + right + 1, painted);
    top = std::min(top, int(s.y)), bottom = std::max(bottom, int(s.y));
    leftmost = std::min(leftmost, left), rightmost = std::max(rightmost, right);
    for (int ny : {s.y - 1, s.y + 1}) {
      if (ny < 0 || ny >= H) continue;
      const uint8_t* const next = screen + size_t(ny) * W;
      bool inRun = false;
      for (int px = left; px <= right; ++px) {
        const bool o = open(next, px);
        if (o && !inRun) stack.push_back({int16_t(px), int16_t(ny)});
        inRun = o;
      }
    }
  }
  for (int py = top; py <= bottom; ++py) {
    uint8_t* const row = screen + size_t(py) * W;
    for (int px = leftmost; px <= rightmost; ++px) row[px] &= kColourBits;
  }
  vga.pixelRows(top, bottom);
}

}  // namespace vorsel
