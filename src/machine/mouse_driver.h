// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The mouse driver behind interrupt 0x33, services 0, 1, 2, 3, 7 and 8.
// Positions are screen pixels. The driver keeps a hidden-level counter:
// reset leaves it at -1, hide lowers it, show raises it but never above 0;
// the pointer shows while it is 0. Positions are clamped to the limits.
#include <cstdint>

#include "machine_face.h"

namespace vorsel {

class MouseDriver {
 public:
  using Registers = MouseRegisters;

  explicit MouseDriver(bool present) : present_(present) {}

  // The interrupt: services in ax, results in the same registers. An absent
  // driver leaves the registers as they were (so reset does not return -1).
  void interrupt(Registers& registers);

  // Events from outside (the frontends).
  void moveTo(int x, int y);  // clamped to the limits
  void setButtons(bool left, bool right) { left_ = left, right_ = right; }

  bool present() const { return present_; }
  bool pointerVisible() const { return present_ && hidden_level_ == 0; }
  int hiddenLevel() const { return hidden_level_; }
  // Service 3 calls so far: a frontend holds a button's next change until
  // the program has seen the last one.
  uint64_t positionPolls() const { return position_polls_; }
  int x() const { return x_; }
  int y() const { return y_; }
  bool left() const { return left_; }
  bool right() const { return right_; }

 private:
  void clampPosition();

  bool present_;
  int hidden_level_ = -1;
  int x_ = 320, y_ = 240;
  bool left_ = false, right_ = false;
  uint64_t position_polls_ = 0;
  int x_min_ = 0, x_max_ = 639, y_min_ = 0, y_max_ = 479;
};

}  // namespace vorsel
