// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The page's input as the machine's input, as in the window: the pointer
// over the canvas moves the driver's pointer, its buttons are the driver's
// buttons under the window's quick-click rule (frontends/mouse_buttons.h),
// keys go to the keyboard buffer as DOS codes; F12 and F11 switch to the
// next OPL core and card model (frontends/machine_switch.h); a song file the
// page added and asks to open is handed to the program (and the reason it
// cannot open it said on stderr, as the window says it). While the program reads keys and not the mouse (a box, the Help
// page, the shell's last line), a press is a key, Space: a finger on a phone
// has no other way to the "any key" those wait for.
#include <cstdint>
#include <optional>

#include "frontends/mouse_buttons.h"
#include "frontends/web/page_link.h"

namespace vorsel {

class VirtualPc;

class PageInput {
 public:
  explicit PageInput(VirtualPc& pc);

  // Takes what the page queued since the last call, at machine time now_us.
  // A button's change that must wait, and what came after it, stay queued
  // for a later call.
  void takeEvents(uint64_t now_us);

 private:
  // False, and nothing done, for a button change that must wait.
  bool apply(const page::InputRecord& record);

  VirtualPc& pc_;
  MouseButtons buttons_;
  uint64_t now_us_ = 0;
  // Calls of takeEvents (1 ms apart at least) since the program last polled
  // the mouse's position; past kKeysOnlyCalls, it reads keys alone.
  static constexpr int kKeysOnlyCalls = 20;
  uint64_t position_polls_ = 0;
  int calls_without_poll_ = 0;
};

}  // namespace vorsel
