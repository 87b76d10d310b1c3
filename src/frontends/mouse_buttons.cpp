// SPDX-License-Identifier: LGPL-2.1-or-later
#include "frontends/mouse_buttons.h"

#include "machine/mouse_driver.h"

namespace vorsel {

bool MouseButtons::change(Button button, bool down, int x, int y, uint64_t now_us) {
  State& state = buttons_[button];
  if (state.down == down) return true;
  if (waiting(state, now_us)) return false;
  mouse_.moveTo(x, y);
  // Stored first, since the setButtons call below takes both down flags from buttons_.
  state = {down, true, mouse_.positionPolls(), now_us};
  mouse_.setButtons(buttons_[Left].down, buttons_[Right].down);
  return true;
}

bool MouseButtons::mayMove(uint64_t now_us) const {
  return !waiting(buttons_[Left], now_us) && !waiting(buttons_[Right], now_us);
}

bool MouseButtons::waiting(const State& state, uint64_t now_us) const {
  // Without a new poll, a change made at 5,000 us holds until 105,000 us, when the strict
  // comparison lets the next one through.
  return state.unseen && mouse_.positionPolls() == state.polls_at_change && now_us < state.changed_at_us + kMaxHoldUs;
}

void MouseButtons::releaseAll() {
  // Only the down flags change, so a wait already begun still runs.
  buttons_[Left].down = buttons_[Right].down = false;
  mouse_.setButtons(false, false);
}

}  // namespace vorsel
