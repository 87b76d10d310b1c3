// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The program-wide fatal-error trap. Any part of the program raises a fatal
// error with a number; control goes straight to the trap, which shows the
// message on the text screen, waits for a key and ends the program.
#include <cstdint>

namespace vorsel {

struct Program;

constexpr int16_t kErrNoMouse = 253;
constexpr int16_t kErrNoCard = 254;
// Failures the system reports; they all share the unexpected-error message.
constexpr int16_t kErrOutOfMemory = 7;
constexpr int16_t kErrInternal = 51;

// Carries a raised error to the trap; caught only by runProgram.
struct FatalError {
  int16_t number;
};

[[noreturn]] void raiseFatalError(int16_t number);
[[noreturn]] void fatalErrorScreen(Program& p, int16_t number);
void waitForKey(Program& p);

// The exit status the program ends with after a fatal error.
int fatalExitStatus(int16_t number);

}  // namespace vorsel
