#include "app/program.h"
#include "playback/ticks.h"
#include "ui/menus.h"
#include "views/staff_view.h"
#include "views/vu_view.h"

namespace vorsel {

namespace {

// Click regions have exclusive bounds.
bool inside(const MouseState& m, int xMin, int xMax, int yMin, int yMax) {
  return m.x > xMin && m.x < xMax && m.y > yMin && m.y < yMax;
}

bool onPlayButton(const MouseState& m) { return inside(m, 280, 320, 450, 475); }

constexpr Menu kTitleOrder[] = {Menu::File, Menu::Display, Menu::Help};

// The three title tests. After a menu, the tests go on after the title of
// the menu that was open at the release, with the release position. True
// when the menu's action rebuilt the whole screen.
bool testMenuTitles(Program& p) {
  for (int next = 0; next < 3;) {
    Menu title = kTitleOrder[next];
    if (!onMenuTitle(p.mouse, title)) {
      ++next;
      continue;
    }
    MenuOutcome outcome = trackMenus(p, title);
    if (outcome.rebuiltWholeScreen) return true;
    next = int(outcome.openAtRelease);  // the index after that menu's title
  }
  return false;
}

}  // namespace

void buildScreen(Program& p) {
  drawMainScreen(p);
  if (p.ViewMode == kViewStaff)
    drawStaff(p);
  else
    drawVuView(p);
  showPointer(p);
}

void idleTick(Program& p) {
  if (p.Playing != -1) return;
  if (p.ViewMode == kViewStaff) {
    staffTick(p);
  } else {
    vuTick(p);
  }
}

bool runMainLoopPass(Program& p) {
  pollMouse(p);
  if (p.mouse.leftDown != 0) {
    if (testMenuTitles(p)) return true;
    if (onPlayButton(p.mouse) && p.song.channels[1].enabled == 1) p.Playing = -1;
  }
  idleTick(p);
  return false;
}

void runMainLoop(Program& p) {
  for (;;) {
    buildScreen(p);
    while (!runMainLoopPass(p)) {
    }
  }
}

}  // namespace vorsel
