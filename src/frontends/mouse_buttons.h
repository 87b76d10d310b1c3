// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The host's mouse buttons as the mouse driver's, for the window and the
// page alike, under one rule for clicks quicker than a pass: a button's
// change waits until a position poll of the program has seen the button's
// last change, so that the press of such a click, and then its release, are
// each seen by a poll, in order. A move after a change waits likewise, so
// that a poll sees a press where it was made, not where the pointer went on
// to before the program's next pass. A program that does not poll the
// mouse's position for kMaxHoldUs lets the change, or the move, through.
#include <cstdint>

namespace vorsel {

class MouseDriver;

class MouseButtons {
 public:
  enum Button { Left, Right };
  static constexpr uint64_t kMaxHoldUs = 100'000;

  explicit MouseButtons(MouseDriver& mouse) : mouse_(mouse) {}

  // The button pressed (down) or released with the pointer at screen pixel
  // (x, y), at machine time now_us. False, and nothing done, when the change
  // must wait: the caller keeps it, and what came after it, for a later
  // pass. True when it was made, or there was nothing to change.
  bool change(Button button, bool down, int x, int y, uint64_t now_us);
  // Whether a move at machine time now_us may be made now; false: the
  // caller keeps it, and what came after it, for a later pass.
  bool mayMove(uint64_t now_us) const;
  // Both up at once, without waiting: the host will not tell of a release
  // outside the window.
  void releaseAll();
  bool down(Button button) const { return buttons_[button].down; }

 private:
  struct State {
    bool down = false;
    bool unseen = false;  // changed, and no position poll since
    uint64_t polls_at_change = 0, changed_at_us = 0;
  };

  bool waiting(const State& state, uint64_t now_us) const;

  MouseDriver& mouse_;
  State buttons_[2];
};

}  // namespace vorsel
