// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The About, Support, Info and Help screens that hang off the menus, and the
// key wait they share.
namespace vorsel {

struct Program;

void showAboutBox(Program& p);
void showSupportBox(Program& p);
void showInfoBox(Program& p);
// Writes over the whole view area; the main loop rebuilds the screen after.
void showHelpBox(Program& p);

// Until a key has been read: read one if waiting, then tick while playing.
// The mouse is not polled, so presses do nothing meanwhile.
void waitAnyKey(Program& p);

}  // namespace vorsel
