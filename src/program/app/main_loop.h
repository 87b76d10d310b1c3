// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The main loop: the mouse poll, the click regions in their order, the tick.

namespace vorsel {

struct Program;

[[noreturn]] void runMainLoop(Program& p);
// One pass of the main loop, from the mouse poll to the tick; true when the
// whole screen must be rebuilt before the next.
bool runMainLoopPass(Program& p);
void buildScreen(Program& p);
void idleTick(Program& p);

}  // namespace vorsel
