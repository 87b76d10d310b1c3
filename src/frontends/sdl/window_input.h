#pragma once
// The window's events as the machine's input: the host pointer moves the
// driver's pointer (window point to screen pixel; the driver clamps it to
// its limits), its buttons are the driver's buttons, keys go to the keyboard
// buffer as DOS codes. Alt+Enter toggles full screen and closing the window
// asks the frontend to end the run; F12 asks for the next OPL core and a file
// dropped on the window is handed to the program as a song to open.
#include <SDL.h>

#include <string>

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
    std::string dropped_file;  // the newest file dropped in this poll; empty: none
  };

  explicit WindowInput(VirtualPc& pc) : pc_(pc) {}

  // A new pass: its poll will see the buttons as they are now.
  void beginPass() { changed_buttons_ = 0; }
  // Applies one event. False, and nothing done, for a button change that
  // would undo one made since beginPass: it must wait for the next pass, so
  // that a click quicker than a pass is still seen by one poll.
  bool apply(const SDL_Event& event, const ScreenArea& area, Requests& requests);

 private:
  bool applyButton(const SDL_MouseButtonEvent& event, const ScreenArea& area);
  void applyKey(const SDL_KeyboardEvent& event, Requests& requests);

  VirtualPc& pc_;
  bool left_ = false, right_ = false;
  unsigned changed_buttons_ = 0;  // bit 0 left, bit 1 right
};

}  // namespace vorsel
