// SPDX-License-Identifier: LGPL-2.1-or-later
#include "frontends/sdl/drawable_size.h"

#ifdef VORSEL_HAVE_X11
#include <SDL_syswm.h>
#endif

namespace vorsel {

// Takes SDL's size first, then on X11 replaces it with the one the X server reports; if that query
// fails or gives a zero side, SDL's figures stand.
void drawableSize(SDL_Window* window, int& width, int& height) {
  SDL_GetWindowSizeInPixels(window, &width, &height);
#ifdef VORSEL_HAVE_X11
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  ::Window root;
  int x = 0, y = 0;
  unsigned int w = 0, h = 0, border = 0, depth = 0;
  if (XGetGeometry(info.info.x11.display, info.info.x11.window, &root, &x, &y, &w, &h, &border, &depth) && w && h) {
    width = int(w);
    height = int(h);
  }
#endif
}

}  // namespace vorsel
