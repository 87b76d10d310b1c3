// SPDX-License-Identifier: LGPL-2.1-or-later
#include "app/exit.h"

#include "state/program.h"
#include "fm/fm_chip.h"

namespace vorsel {

// Screen and chip are put back first, because nothing after endProgram runs.
void exitProgram(Program& p) {
  clearScreen(p);
  setTextScreen(p);
  resetFmChip(p);
  p.pc.endProgram(0);
}

}  // namespace vorsel
