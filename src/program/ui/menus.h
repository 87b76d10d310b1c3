// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The main screen's frame and the pull-down menus FILE, DISPLAY and HELP.
#include <cstdint>

#include "ui/main_screen.h"

namespace vorsel {

struct Program;
struct MouseState;

enum class Menu : int16_t { File = 1, Display = 2, Help = 3 };

// What the main loop needs to know after a menu closed.
struct MenuOutcome {
  Menu openAtRelease;       // the menu that was open when the button went up
  bool rebuiltWholeScreen;  // "DOS Shell" and Help "Contents"
};

// Item n of every menu is drawn in colour n; its palette entry tells whether
// it is lit.
struct PaletteRgb {
  int16_t red, green, blue;
};
constexpr PaletteRgb kMenuItemNormal{35, 0, 35};
constexpr PaletteRgb kMenuItemLit{58, 0, 58};
constexpr int16_t kMenuItemNone = -1;  // as an item number: no item

void drawMainScreen(Program& p);

// The title cell of a menu, as the main loop's click regions test it.
bool onMenuTitle(const MouseState& mouse, Menu menu);

void openMenu(Program& p, Menu menu);
void closeMenu(Program& p, Menu menu);
// Entries 1 to 4 back to normal, then entry n lit and menuSelection := n;
// kMenuItemNone only resets and leaves no selection.
void highlightMenuItem(Program& p, int16_t item);
bool isMenuItemLit(Program& p, int16_t item);
void menuTick(Program& p);
MenuOutcome trackMenus(Program& p, Menu menu);

}  // namespace vorsel
