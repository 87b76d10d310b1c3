// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// Leaving the program: the FILE menu's "Exit", and the window's close button.
namespace vorsel {

struct Program;

// The text screen, the FM chip reset (every register 1 to 245 zeroed, which
// silences a playing song), then the end with status 0. Never returns.
[[noreturn]] void exitProgram(Program& p);

}  // namespace vorsel
