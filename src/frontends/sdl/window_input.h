// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The window's events as the machine's input: the host pointer moves the
// driver's pointer (window point to screen pixel; the driver clamps it to
// its limits), its buttons are the driver's buttons, keys go to the keyboard
// buffer as DOS codes. Alt+Enter toggles full screen and closing the window
// asks the frontend to end the run; F12 asks for the next OPL core, F11 for
// the next card model (frontends/machine_switch.h), and a file dropped on
// the window is handed to the program as a song to open.
#include <SDL.h>

#include <cstdint>
#include <string>

#include "frontends/mouse_buttons.h"
#include "frontends/sdl/screen_geometry.h"

namespace vorsel {

class VirtualPc;

class WindowInput {
 public:
  struct Requests {
    bool redraw = false;             // the window's contents were lost or resized
    bool toggle_fullscreen = false;
    bool close = false;
    bool next_opl_core = false;
    bool next_card_model = false;
    std::string dropped_file;  // the newest file dropped in this poll; empty: none
  };

  explicit WindowInput(VirtualPc& pc);

  // A new pass, at machine time now_us.
  void beginPass(uint64_t now_us) { now_us_ = now_us; }
  // Applies one event. False, and nothing done, for a button's change that
  // must wait under the quick-click rule (frontends/mouse_buttons.h); the
  // events after it wait behind it.
  bool apply(const SDL_Event& event, const ScreenArea& area, Requests& requests);

 private:
  bool applyButton(const SDL_MouseButtonEvent& event, const ScreenArea& area);
  void applyKey(const SDL_KeyboardEvent& event, Requests& requests);

  VirtualPc& pc_;
  MouseButtons buttons_;
  uint64_t now_us_ = 0;
};

}  // namespace vorsel
