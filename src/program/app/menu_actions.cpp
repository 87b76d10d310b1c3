// SPDX-License-Identifier: LGPL-2.1-or-later
#include "app/menu_actions.h"

#include "app/command_shell.h"
#include "app/exit.h"
#include "state/program.h"
#include "files/open_song.h"
#include "mouse/mouse.h"
#include "playback/transport.h"
#include "ui/message_boxes.h"
#include "views/staff_view.h"
#include "views/vu_view.h"

namespace vorsel {

namespace {

// The view actions draw with the pointer hidden. Choosing a view always
// rewinds, even the view already shown; Playing stays as it was, so a
// playing song starts again from its beginning.
void showNotes(Program& p) {
  hidePointer(p);
  drawStaff(p);
  p.ViewMode = kViewStaff;
  rewindSong(p);
  highlightMenuItem(p, kMenuItemNone);
  showPointer(p);
}

void showVuMeters(Program& p) {
  hidePointer(p);
  drawVuView(p);  // clears the highlight itself
  p.ViewMode = kViewVuMeters;
  rewindSong(p);
  showPointer(p);
}

struct MenuAction {
  Menu menu;
  int16_t item;
  void (*run)(Program&);
  bool rebuildsWholeScreen;
};

// One row per item that does something; an item without a row does nothing
// and leaves the highlight and the selection as they are.
constexpr MenuAction kActions[] = {
    {Menu::File, 1, runOpenCommand, false},
    {Menu::File, 2, runCommandShell, true},
    {Menu::File, 3, showInfoBox, false},
    {Menu::File, 4, exitProgram, false},
    {Menu::Display, 1, showNotes, false},
    {Menu::Display, 2, showVuMeters, false},
    {Menu::Help, 1, showHelpBox, true},
    {Menu::Help, 2, showSupportBox, false},
    {Menu::Help, 3, showAboutBox, false},
};

}  // namespace

bool runMenuAction(Program& p, Menu menu, int16_t selection) {
  for (const MenuAction& action : kActions) {
    if (action.menu != menu || action.item != selection) continue;
    action.run(p);
    return action.rebuildsWholeScreen;
  }
  return false;
}

}  // namespace vorsel
