// SPDX-License-Identifier: LGPL-2.1-or-later
#include "frontends/machine_switch.h"

#include <cstdio>

#include "machine/sound_cards.h"
#include "machine/synth.h"
#include "machine/virtual_pc.h"

namespace vorsel {

// The next value is worked out from the machine's current one, so no selection is kept here
// between calls. The message names the value computed before the switch, not one read back after
// it.
void switchMachine(VirtualPc& pc, MachineSwitch which) {
  if (which == MachineSwitch::NextOplCore) {
    const OplCore next = nextOplCore(pc.oplCore());
    pc.switchOplCore(next);
    std::fprintf(stderr, "vorsel: OPL core %s\n", oplCoreName(next));
  } else {
    const CardModel next = nextCardModel(pc.cardModel());
    pc.switchCardModel(next);
    std::fprintf(stderr, "vorsel: card %s, %s\n", cardSpec(next).name, cardSpec(next).title);
  }
}

}  // namespace vorsel
