// SPDX-License-Identifier: LGPL-2.1-or-later
#include "frontends/mouse_buttons.h"

#include "machine/mouse_driver.h"

namespace vorsel {

bool MouseButtons::change(Button button, bool down, int x, int y, uint64_t now_us) {
  State& state = buttons_[button];
  if (state.down == down) return true;
  const uint64_t polls = mouse_.positionPolls();
  if (state.unseen && polls == state.polls_at_change && now_us < state.changed_at_us + kMaxHoldUs) return false;
  mouse_.moveTo(x, y);
  state = {down, true, polls, now_us};
  mouse_.setButtons(buttons_[Left].down, buttons_[Right].down);
  return true;
}

void MouseButtons::releaseAll() {
  buttons_[Left].down = buttons_[Right].down = false;
  mouse_.setButtons(false, false);
}

}  // namespace vorsel
