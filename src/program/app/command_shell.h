// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The FILE menu's "DOS Shell": playback stops and rewinds, the text screen
// goes to the system's command interpreter until the user leaves it, and the
// graphics screen comes back with the standard palette.
namespace vorsel {

struct Program;

// On return the caller rebuilds the whole screen.
void runCommandShell(Program& p);

}  // namespace vorsel
