// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
#include <cstdint>
#include <optional>

namespace vorsel {

struct Program;

// Start-up, in the original's order, then the main loop. runProgram never
// returns: the program ends through Machine::endProgram, which unwinds to
// the caller's ProgramEnded.
[[noreturn]] void runProgram(Program& p);
void startUp(Program& p);

// runProgram in steps, for a frontend that drives the main loop one pass at
// a time instead of blocking in it: the same calls in the same order under
// the same trap. beginProgram runs up to the main loop's first screen,
// runProgramPass one pass of the main loop. Each gives the number of a fatal
// error that reached the trap (none while the program runs on); the
// frontend shows fatalErrorScreen for it, or stops there. The program's end
// unwinds through both as ProgramEnded.
std::optional<int16_t> beginProgram(Program& p);
std::optional<int16_t> runProgramPass(Program& p);

}  // namespace vorsel
