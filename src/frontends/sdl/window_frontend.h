// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The window frontend: the whole program in an SDL window, with real-time
// audio. Returns the exit status: the program's, or 1 when there is no
// display or no audio device (the message says which).
#include "frontends/command_line.h"

namespace vorsel {

int runWindow(const Options& options);

}  // namespace vorsel
