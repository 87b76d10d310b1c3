// SPDX-License-Identifier: LGPL-2.1-or-later
// floodFill, as BASIC's PAINT: paint the area around the seed that pixels of
// the border colour enclose.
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
// paintable run just above and below it becomes a new seed. A visited map,
// not the paint colour, tells which pixels are done, so the fill ends even
// when paint and border are the same colour or the area holds paint already.
// One bit a pixel: the map is cleared at every fill, and the program fills
// some thirty areas to draw its screen.
void floodFill(Program& p, double x, double y, int16_t paint, int16_t border) {
  constexpr int W = VideoMemory::kWidth, H = VideoMemory::kHeight;
  VideoMemory& vga = p.pc.vga();
  const int sx = pixelCoordinate(x), sy = pixelCoordinate(y);
  if (sx < 0 || sx >= W || sy < 0 || sy >= H) return;
  const uint8_t ink = uint8_t(paint & 15), wall = uint8_t(border & 15);
  if (vga.pixel(sx, sy) == wall) return;

  // The screen's memory itself: the seed's run is painted at least, and the
  // screen counts this as one write.
  uint8_t* const screen = vga.pixels();
  std::vector<bool> visited(size_t(W) * H, false);
  auto open = [&](int px, int py) {
    const size_t at = size_t(py) * W + size_t(px);
    return !visited[at] && screen[at] != wall;
  };

  struct Seed {
    int16_t x, y;
  };
  std::vector<Seed> stack;
  stack.push_back({int16_t(sx), int16_t(sy)});
  while (!stack.empty()) {
    const Seed s = stack.back();
    stack.pop_back();
    if (!open(s.x, s.y)) continue;
    int left = s.x, right = s.x;
    while (left > 0 && open(left - 1, s.y)) --left;
    while (right < W - 1 && open(right + 1, s.y)) ++right;
    for (size_t at = size_t(s.y) * W + size_t(left), end = at + size_t(right - left); at <= end; ++at) {
      visited[at] = true;
      screen[at] = ink;
    }
    for (int ny : {s.y - 1, s.y + 1}) {
      if (ny < 0 || ny >= H) continue;
      bool inRun = false;
      for (int px = left; px <= right; ++px) {
        const bool o = open(px, ny);
        if (o && !inRun) stack.push_back({int16_t(px), int16_t(ny)});
        inRun = o;
      }
    }
  }
}

}  // namespace vorsel
