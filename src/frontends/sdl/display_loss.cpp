// SPDX-License-Identifier: LGPL-2.1-or-later
#include "frontends/sdl/display_loss.h"

#include <SDL_syswm.h>

#include <atomic>

#ifdef VORSEL_HAVE_X11
#include <X11/Xlib.h>
#include <poll.h>
#endif

namespace vorsel {

namespace {

std::atomic<bool> lost{false};
#ifdef VORSEL_HAVE_X11
Display* watched = nullptr;
#endif

#ifdef VORSEL_HAVE_X11
// Instead of Xlib's message and exit: the host reports the loss itself.
int noteLoss(Display*) {
  lost = true;
  return 0;
}

// Returning from the exit handler leaves the display marked dead: every
// later call on it returns at once.
void carryOn(Display*, void*) { lost = true; }
#endif

}  // namespace

void watchForDisplayLoss(SDL_Window* window) {
#ifdef VORSEL_HAVE_X11
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  XSetIOErrorHandler(noteLoss);
  XSetIOErrorExitHandler(info.info.x11.display, carryOn, nullptr);
  watched = info.info.x11.display;
#else
  (void)window;
#endif
}

bool displayLost() { return lost; }

bool displayAnswers() {
#ifdef VORSEL_HAVE_X11
  // A server that is gone fails the round trip, which notes the loss.
  if (watched && !lost) XSync(watched, False);
#endif
  return !lost;
}

std::optional<bool> waitForDisplayInput(int timeout_ms) {
#ifdef VORSEL_HAVE_X11
  if (!watched || lost) return std::nullopt;
  // Events Xlib has read already (a reply's wait reads what came before it)
  // are not on the connection any more.
  if (XEventsQueued(watched, QueuedAfterFlush) > 0) return true;
  pollfd connection{ConnectionNumber(watched), POLLIN, 0};
  // An interrupted wait counts as input too: SDL's pump finds nothing then.
  return poll(&connection, 1, timeout_ms) != 0;
#else
  (void)timeout_ms;
  return std::nullopt;
#endif
}

}  // namespace vorsel
