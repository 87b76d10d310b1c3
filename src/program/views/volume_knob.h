// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The FM volume knob of the VU view, dragged with the mouse.

namespace vorsel {

struct Program;

void dragVolume(Program& p);
void drawVolumeKnob(Program& p);
void drawVolumeFaces(Program& p);

}  // namespace vorsel
