// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// What a release over a menu item carries out.
#include <cstdint>

#include "ui/menus.h"

namespace vorsel {

struct Program;

// Runs the action of item `selection` of the menu, if that menu has one
// there; returns true when the action rebuilt the whole screen (the main
// loop then draws it again).
bool runMenuAction(Program& p, Menu menu, int16_t selection);

}  // namespace vorsel
