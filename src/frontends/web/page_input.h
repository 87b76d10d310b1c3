// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The page's input as the machine's input, as in the window: the pointer
// over the canvas moves the driver's pointer, its buttons are the driver's
// buttons, keys go to the keyboard buffer as DOS codes; F12 switches to the
// next OPL core; a song file the page added and asks to open is handed to the
// program (and the reason it cannot open it said on stderr, as the window
// says it). While the program reads keys and not the mouse (a box, the Help
// page, the shell's last line), a press is a key, Space: a finger on a phone
// has no other way to the "any key" those wait for.
#include <cstdint>
#include <optional>

#include "frontends/web/page_link.h"

namespace vorsel {

class VirtualPc;

class PageInput {
 public:
  explicit PageInput(VirtualPc& pc) : pc_(pc) {}

  // Takes what the page queued since the last call. A button change that
  // would undo one made in this call waits for the next, so that a click
  // quicker than a pass is still seen by one poll.
  void takeEvents();

 private:
  // False, and nothing done, for a button change that must wait.
  bool apply(const page::InputRecord& record);

  VirtualPc& pc_;
  bool left_ = false, right_ = false;
  unsigned changed_buttons_ = 0;  // bit 0 left, bit 1 right
  // Calls of takeEvents (1 ms apart at least) since the program last polled
  // the mouse's position; past kKeysOnlyCalls, it reads keys alone.
  static constexpr int kKeysOnlyCalls = 20;
  uint64_t position_polls_ = 0;
  int calls_without_poll_ = 0;
};

}  // namespace vorsel
