// SPDX-License-Identifier: LGPL-2.1-or-later
// startWindow in `vorsel-window`: the window, in this process.
#include "frontends/window_start.h"

#include "frontends/sdl/window_frontend.h"
#include "frontends/song_check.h"

namespace vorsel {

int startWindow(char**, const Options& options) {
  reportCommandTailProblem(options.command_tail);
  return runWindow(options);
}

}  // namespace vorsel
