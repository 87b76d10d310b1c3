#pragma once
// The main screen's frame and the pull-down menus FILE, DISPLAY and HELP.
#include <cstdint>

namespace vorsel {

struct Program;

enum class Menu : int16_t { File = 1, Display = 2, Help = 3 };

// What the main loop needs to know after a menu closed.
struct MenuOutcome {
  Menu openAtRelease;       // the menu that was open when the button went up
  bool rebuiltWholeScreen;  // "DOS Shell" and Help "Contents"
};

void drawMainScreen(Program& p);
MenuOutcome trackMenus(Program& p, Menu menu);

}  // namespace vorsel
