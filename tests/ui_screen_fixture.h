// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// A bare machine with the graphics screen set and the shared arrays allocated
// as start-up allocates them, and helpers to look at its pixels.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

namespace vorsel::testing {

using PixelSet = std::set<std::pair<int, int>>;  // (x, y)

// Every pixel of the box with corners (x1, y1) and (x2, y2), edges included.
inline PixelSet box(int x1, int y1, int x2, int y2) {
  PixelSet set;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) set.insert({x, y});
  return set;
}

inline PixelSet shifted(const PixelSet& set, int dx, int dy) {
  PixelSet out;
  for (const auto& [x, y] : set) out.insert({x + dx, y + dy});
  return out;
}

class GraphicsScreen : public ::testing::Test {
 protected:
  GraphicsScreen() {
    setGraphicsScreen(p);
    p.screen.ScreenSave.assign(kScreenSaveWords, 0);
    p.screen.GlyphTable.assign(kGlyphTableBytes, 0);
  }

  Vga& vga() { return m.pc.vga(); }
  std::vector<uint8_t> screen() { return {vga().pixels(), vga().pixels() + Vga::kWidth * Vga::kHeight}; }

  // Every pixel whose colour is not the background's.
  PixelSet pixelsNot(uint8_t background) {
    PixelSet set;
    for (int y = 0; y < Vga::kHeight; ++y)
      for (int x = 0; x < Vga::kWidth; ++x)
        if (vga().pixel(x, y) != background) set.insert({x, y});
    return set;
  }
  PixelSet pixelsOf(uint8_t colour) {
    PixelSet set;
    for (int y = 0; y < Vga::kHeight; ++y)
      for (int x = 0; x < Vga::kWidth; ++x)
        if (vga().pixel(x, y) == colour) set.insert({x, y});
    return set;
  }
  // A picture as rows of text, '#' for a pixel not of the background, '.'
  // for the background, with its top-left corner at (x, y).
  std::vector<std::string> picture(int x, int y, int width, int height, uint8_t background = 0) {
    std::vector<std::string> rows;
    for (int r = 0; r < height; ++r) {
      std::string row;
      for (int c = 0; c < width; ++c) row += vga().pixel(x + c, y + r) != background ? '#' : '.';
      rows.push_back(row);
    }
    return rows;
  }
  // A busy pattern of every colour, so that a misplaced pixel shows.
  void paintPattern() {
    for (int y = 0; y < Vga::kHeight; ++y)
      for (int x = 0; x < Vga::kWidth; ++x) vga().setPixel(x, y, uint8_t((x * 7 + y * 13 + x * y) % 16));
  }

  TestMachine m;
  Program& p = m.program;
};

}  // namespace vorsel::testing
