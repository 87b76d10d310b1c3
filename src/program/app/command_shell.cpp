// SPDX-License-Identifier: LGPL-2.1-or-later
#include "app/command_shell.h"

#include "state/program.h"
#include "playback/transport.h"

namespace vorsel {

// Playing is cleared before the rewind, and graphics mode returns only after the interpreter call
// does; nothing is redrawn here.
void runCommandShell(Program& p) {
  p.Playing = 0;
  rewindSong(p);
  clearScreen(p);
  setTextScreen(p);
  printLine(p, "Type EXIT to exit the shell");
  p.pc.runCommandInterpreter();
  clearScreen(p);
  setGraphicsScreen(p);
}

}  // namespace vorsel
