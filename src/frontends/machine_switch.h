// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// F12 and F11, in the window and on the page (the program has no use for
// them: the keyboard it knew ended at F10): the machine's next OPL core or
// next card model, switched without a gap in the sound, and said on stderr
// ("vorsel: OPL core ym3812", "vorsel: card sb2, Sound Blaster 2.0 (OPL2)").
namespace vorsel {

class VirtualPc;

enum class MachineSwitch { NextOplCore, NextCardModel };

void switchMachine(VirtualPc& pc, MachineSwitch which);

}  // namespace vorsel
