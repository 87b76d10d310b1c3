// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The DISPLAY menu's actions, which exist only as its items; the menus'
// table (ui/menus.cpp) names every item's action.

namespace vorsel {

struct Program;

// Choosing a view: "Notes" and "VU Meters".
void showNotes(Program& p);
void showVuMeters(Program& p);

}  // namespace vorsel
