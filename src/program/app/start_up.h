// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once

namespace vorsel {

struct Program;

// Start-up, in the original's order, then the main loop. runProgram never
// returns: the program ends through Machine::endProgram, which unwinds to
// the caller's ProgramEnded.
[[noreturn]] void runProgram(Program& p);
void startUp(Program& p);

}  // namespace vorsel
