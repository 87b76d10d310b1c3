// SPDX-License-Identifier: LGPL-2.1-or-later
#include "machine/mouse_driver.h"

#include <algorithm>
#include <utility>

namespace vorsel {

// Answers the program's mouse calls from state that a frontend feeds in through moveTo and
// setButtons. The service number comes in ax, and results go back in the same registers. Both
// limit services and moveTo end in clampPosition, so the position stays inside the limits
// whichever of them changes first.
void MouseDriver::interrupt(Registers& r) {
  if (!present_) return;
  switch (r.ax) {
    case 0:  // reset and status
      hidden_level_ = -1;
      x_min_ = 0, x_max_ = 639, y_min_ = 0, y_max_ = 479;
      x_ = 320, y_ = 240;
      r.ax = 0xFFFF;
      r.bx = 2;
      break;
    case 1:  // show pointer
      if (hidden_level_ < 0) ++hidden_level_;
      break;
    case 2:  // hide pointer
      --hidden_level_;
      break;
    case 3:  // position and buttons
      ++position_polls_;
      r.bx = (left_ ? 1 : 0) | (right_ ? 2 : 0);
      r.cx = uint16_t(x_);
      r.dx = uint16_t(y_);
      break;
    case 7:  // horizontal limits
      x_min_ = int16_t(r.cx), x_max_ = int16_t(r.dx);
      // std::clamp needs its lower bound first, and a program may pass the two limits in either
      // order.
      if (x_min_ > x_max_) std::swap(x_min_, x_max_);
      clampPosition();
      break;
    case 8:  // vertical limits
      y_min_ = int16_t(r.cx), y_max_ = int16_t(r.dx);
      if (y_min_ > y_max_) std::swap(y_min_, y_max_);
      clampPosition();
      break;
    default:
      break;
  }
}

void MouseDriver::moveTo(int x, int y) {
  x_ = x, y_ = y;
  clampPosition();
}

void MouseDriver::clampPosition() {
  x_ = std::clamp(x_, x_min_, x_max_);
  y_ = std::clamp(y_, y_min_, y_max_);
}

}  // namespace vorsel
