// SPDX-License-Identifier: LGPL-2.1-or-later
#include "frontends/sdl/screen_geometry.h"

#include <algorithm>

namespace vorsel {
namespace {
// Fits the 640x480 screen into an output, maps window points back to its pixels and picks a window
// scale, all in integer arithmetic. windowToScreen undoes the placement that fitScreen chose, so
// it needs the area in use.
constexpr int kWidth = 640, kHeight = 480;
}

ScreenArea fitScreen(int output_width, int output_height) {
  ScreenArea area;
  // An output of 1500x1000 gives min(2, 2) = 2: an area of 1280x960 at (110, 20).
  const int scale = std::min(output_width / kWidth, output_height / kHeight);
  if (scale >= 1) {
    area.width = kWidth * scale, area.height = kHeight * scale;
  } else if (output_width * kHeight <= output_height * kWidth) {
    // Width is the tighter side here: 300x400 gives 300x225. The minimum of 1 keeps windowToScreen
    // from dividing by zero.
    area.width = std::max(1, output_width), area.height = std::max(1, output_width * kHeight / kWidth);
  } else {
    area.height = std::max(1, output_height), area.width = std::max(1, output_height * kWidth / kHeight);
  }
  area.x = (output_width - area.width) / 2;
  area.y = (output_height - area.height) / 2;
  return area;
}

void windowToScreen(const ScreenArea& area, int x, int y, int& screen_x, int& screen_y) {
  // Floor division, so that points left of or above the area clamp to 0.
  auto scaled = [](int offset, int size, int extent) {
    const long long n = (long long)offset * extent;
    const long long q = n >= 0 ? n / size : -((-n + size - 1) / size);
    return int(std::clamp<long long>(q, 0, extent - 1));
  };
  screen_x = scaled(x - area.x, area.width, kWidth);
  screen_y = scaled(y - area.y, area.height, kHeight);
}

int defaultScale(int usable_width, int usable_height) {
  return std::max(1, std::min(usable_width / kWidth, usable_height / kHeight));
}

}  // namespace vorsel
