// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// Full screen on an X server that no window manager looks after (a kiosk, a
// bare Xvfb): SDL asks the window manager for it through _NET_WM_STATE, and
// with none there nothing happens. There the window is moved over the X
// server's whole screen by the program itself, whatever the window's size,
// marked full screen in _NET_WM_STATE as a window manager would mark it, and
// put back where it was when full screen ends.
#include <SDL.h>

namespace vorsel {

class BareXFullscreen {
 public:
  // Whether full screen is this class's to do: the window is on X11 and no
  // window manager has announced itself (_NET_SUPPORTING_WM_CHECK on the
  // root window, as every one that takes _NET_WM_STATE does).
  static bool needed(SDL_Window* window);

  // Covers the whole screen with the window, or gives it back its place and
  // size of before.
  void set(SDL_Window* window, bool full);
  bool full() const { return full_; }

 private:
  bool full_ = false;
  int x_ = 0, y_ = 0;
  unsigned width_ = 0, height_ = 0;  // the window's before full screen
};

}  // namespace vorsel
