// SPDX-License-Identifier: LGPL-2.1-or-later
#include "app/menu_actions.h"

#include "state/program.h"
#include "mouse/mouse.h"
#include "playback/transport.h"
#include "ui/menus.h"
#include "views/staff_view.h"
#include "views/vu_view.h"

namespace vorsel {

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

}  // namespace vorsel
