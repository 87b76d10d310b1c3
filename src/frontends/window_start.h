// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// How `vorsel` opens its window. The window, with SDL and the window
// system's libraries, is an executable of its own, `vorsel-window`, so that a
// headless run loads none of them: `vorsel` becomes it (the same process,
// the same arguments), and it runs the window in that process. Returns the
// window's exit status, or 1 with a message when the window's executable
// cannot be started.
#include "frontends/command_line.h"

namespace vorsel {

int startWindow(char** argv, const Options& options);

}  // namespace vorsel
