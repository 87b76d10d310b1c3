// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// Where the 640x480 screen sits in the window, and which screen pixel a
// window point is over. The screen keeps its 4:3 shape: scaled by the
// largest whole factor that fits, centred with black bars around it; in an
// area too small for factor 1, scaled down to fit. The text screen (640x400)
// fills the same area, each text row 1.2 times taller, as a VGA monitor
// showed its 400-line mode at the full height of the tube.
namespace vorsel {

struct ScreenArea {
  int x = 0, y = 0, width = 640, height = 480;
};

// The area for an output of width x height pixels.
ScreenArea fitScreen(int output_width, int output_height);

// The screen pixel under window point (x, y), clamped to the screen.
void windowToScreen(const ScreenArea& area, int x, int y, int& screen_x, int& screen_y);

// The whole factor for a window on a usable desktop area: the largest at
// which 640x480 fits, at least 1.
int defaultScale(int usable_width, int usable_height);

}  // namespace vorsel
