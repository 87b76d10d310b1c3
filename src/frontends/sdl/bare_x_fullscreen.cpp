// SPDX-License-Identifier: LGPL-2.1-or-later
#include "frontends/sdl/bare_x_fullscreen.h"

#include <SDL_syswm.h>

#ifdef VORSEL_HAVE_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace vorsel {

#ifdef VORSEL_HAVE_X11
namespace {

// Looks for a window manager's mark on the root window and, where there is none, makes a window
// full screen with plain Xlib calls. needed only asks; set saves the window's place and size on
// the way in and restores them on the way out. Both get the X handles from x11Of and leave a
// window that is not on X11 alone. Built without X11, needed is false and set does nothing.
bool x11Of(SDL_Window* window, Display*& display, ::Window& x_window) {
  SDL_SysWMinfo info;
  // SDL reads this version to know the layout of info, and the query fails if it is not filled in.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  display = info.info.x11.display;
  x_window = info.info.x11.window;
  return display != nullptr;
}

}  // namespace

bool BareXFullscreen::needed(SDL_Window* window) {
  Display* display;
  ::Window x_window;
  if (!x11Of(window, display, x_window)) return false;
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type = None;
  int format = 0;
  unsigned long items = 0, left = 0;
  unsigned char* data = nullptr;
  const bool announced = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                            &format, &items, &left, &data) == Success &&
                         type == XA_WINDOW && items == 1;
  if (data) XFree(data);
  return !announced;
}

void BareXFullscreen::set(SDL_Window* window, bool full) {
  Display* display;
  ::Window x_window;
  // A repeated request stops here; a second entry would save the full-screen geometry over the
  // window's own.
  if (full == full_ || !x11Of(window, display, x_window)) return;
  const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
  if (full) {
    ::Window root, child;
    int x, y;
    unsigned width, height, border, depth;
    if (!XGetGeometry(display, x_window, &root, &x, &y, &width_, &height_, &border, &depth)) return;
    // XGetGeometry gives a position relative to the parent window, so the place to return to is
    // the window's origin translated to root coordinates.
    XTranslateCoordinates(display, x_window, root, 0, 0, &x_, &y_, &child);
    // The X server's own size, whatever the window's or SDL's idea of the
    // display.
    if (!XGetGeometry(display, root, &root, &x, &y, &width, &height, &border, &depth)) return;
    Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    XChangeProperty(display, x_window, state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&fullscreen),
                    1);
    XMoveResizeWindow(display, x_window, 0, 0, width, height);
    XRaiseWindow(display, x_window);
  } else {
    XDeleteProperty(display, x_window, state);
    XMoveResizeWindow(display, x_window, x_, y_, width_, height_);
  }
  // Done before the window's size is read again.
  XSync(display, False);
  full_ = full;
}

#else

bool BareXFullscreen::needed(SDL_Window*) { return false; }
void BareXFullscreen::set(SDL_Window*, bool) {}

#endif

}  // namespace vorsel
