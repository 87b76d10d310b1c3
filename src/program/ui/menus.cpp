// SPDX-License-Identifier: LGPL-2.1-or-later
// The pull-down menus: press on a title, drag over the items, release to
// carry one out. The lit item lives only in palette entries 1 to 4, so
// hovering redraws nothing.
#include "ui/menus.h"

#include "app/command_shell.h"
#include "app/exit.h"
#include "app/menu_actions.h"
#include "files/open_song.h"
#include "playback/scheduler.h"
#include "state/program.h"
#include "ui/draw.h"
#include "ui/flood_fill.h"
#include "ui/font.h"
#include "ui/message_boxes.h"
#include "ui/screen_save.h"
#include "views/vu_meters.h"
#include "views/vu_view.h"

namespace vorsel {

namespace {

constexpr int16_t kOpenTitleColour = 9, kInteriorColour = 5, kOutlineColour = 15, kDarkEdgeColour = 8;
constexpr int kMaxItems = 4;

struct Rect {
  int16_t x1, y1, x2, y2;
};

struct ItemRow {
  const char* text;
  int16_t x, y;             // where drawText puts it
  int16_t yAbove, yBelow;   // hit region: yAbove < y < yBelow
  void (*action)(Program&);  // carried out at a release over the item
  bool rebuildsWholeScreen;  // the main loop then draws the whole screen again
};

struct PullDownMenu {
  const char* title;
  int16_t titleLeft, titleRight;  // hit region titleLeft < x < titleRight, 0 < y < 24
  int16_t seedX, seedY;
  Rect saved, box, interior;
  bool darkTopEdge;
  int16_t itemLeft, itemRight;  // x range of every item, exclusive
  // Outside region: x < outsideLeft or x > outsideRight or y > outsideBelow.
  int16_t outsideLeft, outsideRight, outsideBelow;
  int itemCount;
  ItemRow items[kMaxItems];
};

constexpr int16_t kNoLeftBound = -32768;  // FILE's outside region has no left edge

// Each menu with its items and what each carries out.
const PullDownMenu kMenus[] = {
    {"FILE", 0, 100, 2, 2, {0, 25, 100, 105}, {0, 25, 100, 100}, {1, 26, 99, 99}, true, 4, 100,
     kNoLeftBound, 100, 95, 4,
     {{"Open", 4, 27, 27, 43, runOpenCommand, false},
      {"DOS Shell", 4, 44, 44, 60, runCommandShell, true},
      {"Info", 4, 61, 61, 78, showInfoBox, false},
      {"Exit", 4, 78, 79, 94, exitProgram, false}}},
    {"DISPLAY", 100, 200, 102, 2, {100, 25, 200, 68}, {100, 25, 200, 68}, {101, 26, 199, 67}, true, 100, 200,
     100, 200, 75, 2,
     {{"Notes", 103, 27, 27, 43, showNotes, false},
      {"VU Meters", 103, 44, 44, 60, showVuMeters, false}}},
    {"HELP", 200, 300, 202, 2, {200, 25, 300, 80}, {200, 25, 300, 80}, {201, 26, 299, 79}, false, 200, 300,
     200, 300, 83, 3,
     {{"Contents", 202, 27, 27, 43, showHelpBox, true},
      {"Support", 202, 44, 44, 61, showSupportBox, false},
      {"About", 202, 61, 62, 79, showAboutBox, false}}},
};

const PullDownMenu& menuRow(Menu menu) { return kMenus[int(menu) - 1]; }

// The other two titles, in the order a menu tests them while it is open.
constexpr Menu kSwitchOrder[3][2] = {
    {Menu::Display, Menu::Help}, {Menu::File, Menu::Help}, {Menu::File, Menu::Display}};

bool inItem(const MouseState& m, const PullDownMenu& menu, int item) {
  const ItemRow& row = menu.items[item - 1];
  return m.x > menu.itemLeft && m.x < menu.itemRight && m.y > row.yAbove && m.y < row.yBelow;
}

bool inOutsideRegion(const MouseState& m, const PullDownMenu& menu) {
  return m.x < menu.outsideLeft || m.x > menu.outsideRight || m.y > menu.outsideBelow;
}

void saveUnderMenu(Program& p, const PullDownMenu& menu) {
  saveBlock(p, menu.saved.x1, menu.saved.y1, menu.saved.x2, menu.saved.y2);
}

void markTitle(Program& p, const PullDownMenu& menu, int16_t colour) {
  floodFill(p, menu.seedX, menu.seedY, colour, kOutlineColour);
}

void hoverUpdate(Program& p, const PullDownMenu& menu, int16_t& hoverItem) {
  for (int k = 1; k <= menu.itemCount; ++k) {
    if (hoverItem == k || !inItem(p.mouse, menu, k)) continue;
    if (!isMenuItemLit(p, int16_t(k))) {
      highlightMenuItem(p, int16_t(k));
      hoverItem = int16_t(k);
    }
    return;
  }
  if (!inOutsideRegion(p.mouse, menu)) return;
  if (hoverItem != -1) highlightMenuItem(p, kMenuItemNone);
  p.menuSelection = 0;
  hoverItem = -1;
}

}  // namespace

bool onMenuTitle(const MouseState& m, Menu menu) {
  const PullDownMenu& row = menuRow(menu);
  return m.x > row.titleLeft && m.x < row.titleRight && m.y > 0 && m.y < 24;
}

void openMenu(Program& p, Menu menu) {
  const PullDownMenu& row = menuRow(menu);
  hidePointer(p);
  // FILE saves before it marks its title; the others the other way round.
  // The title cell and the saved rectangle do not overlap, so either order
  // restores the same pixels.
  if (menu == Menu::File) {
    saveUnderMenu(p, row);
    markTitle(p, row, kOpenTitleColour);
  } else {
    markTitle(p, row, kOpenTitleColour);
    saveUnderMenu(p, row);
  }
  drawBoxOutline(p, row.box.x1, row.box.y1, row.box.x2, row.box.y2, kOutlineColour);
  if (row.darkTopEdge) drawLine(p, row.box.x1, row.box.y1, row.box.x2, row.box.y1, kDarkEdgeColour);
  fillBox(p, row.interior.x1, row.interior.y1, row.interior.x2, row.interior.y2, kInteriorColour);
  for (int n = 1; n <= row.itemCount; ++n) {
    const ItemRow& item = row.items[n - 1];
    drawText(p, item.text, item.x, item.y, 1, 2, int16_t(n));
  }
  showPointer(p);
}

void closeMenu(Program& p, Menu menu) {
  const PullDownMenu& row = menuRow(menu);
  hidePointer(p);
  markTitle(p, row, kInteriorColour);
  restoreBlock(p, row.saved.x1, row.saved.y1);
  showPointer(p);
}

void highlightMenuItem(Program& p, int16_t item) {
  for (int16_t n = 1; n <= kMaxItems; ++n)
    setPaletteEntry(p, n, kMenuItemNormal.red, kMenuItemNormal.green, kMenuItemNormal.blue);
  if (item >= 1 && item <= kMaxItems) {
    setPaletteEntry(p, item, kMenuItemLit.red, kMenuItemLit.green, kMenuItemLit.blue);
    p.menuSelection = item;
  } else {
    p.menuSelection = kMenuItemNone;
  }
}

bool isMenuItemLit(Program& p, int16_t item) {
  int16_t red = 0, green = 0, blue = 0;
  readPaletteEntry(p, item, red, green, blue);
  return blue >= 50;
}

void menuTick(Program& p) {
  if (p.Playing != -1) return;
  if (p.ViewMode == kViewStaff) {
    soundTick(p);
  } else {
    vuTick(p);
    updateVuMeters(p);
  }
}

MenuOutcome trackMenus(Program& p, Menu menu) {
  Menu open = menu;
  int16_t hoverItem = 0;
  openMenu(p, open);
  do {
    pollMouse(p);
    for (Menu other : kSwitchOrder[int(open) - 1]) {
      if (!onMenuTitle(p.mouse, other)) continue;
      // The lit item and the selection carry over to the new menu.
      closeMenu(p, open);
      openMenu(p, other);
      open = other;
      break;
    }
    menuTick(p);
    hoverUpdate(p, menuRow(open), hoverItem);
  } while (p.mouse.leftDown != 0);
  closeMenu(p, open);
  // A selection that is none, or beyond the open menu's items (carried over
  // from another menu), carries out nothing and leaves the highlight.
  const PullDownMenu& row = menuRow(open);
  if (p.menuSelection < 1 || p.menuSelection > row.itemCount) return {open, false};
  const ItemRow& item = row.items[p.menuSelection - 1];
  item.action(p);
  return {open, item.rebuildsWholeScreen};
}

}  // namespace vorsel
