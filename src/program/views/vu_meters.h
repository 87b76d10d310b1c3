// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The VU view's meter bars: started by notes, decaying with the clock.

namespace vorsel {

struct Program;

void updateVuMeters(Program& p);
void trimMeters(Program& p);

}  // namespace vorsel
