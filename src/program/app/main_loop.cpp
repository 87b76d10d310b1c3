// SPDX-License-Identifier: LGPL-2.1-or-later
#include <optional>
#include <string>

#include "state/program.h"
#include "files/open_song.h"
#include "playback/scheduler.h"
#include "playback/transport.h"
#include "ui/menus.h"
#include "views/staff_view.h"
#include "views/vu_view.h"
#include "ui/main_screen.h"
#include "views/vu_meters.h"
#include "views/volume_knob.h"
#include "app/main_loop.h"

namespace vorsel {

namespace {

// Click regions have exclusive bounds.
bool inside(const MouseState& m, int xMin, int xMax, int yMin, int yMax) {
  return m.x > xMin && m.x < xMax && m.y > yMin && m.y < yMax;
}

bool onStopButton(const MouseState& m) { return inside(m, 240, 280, 450, 475); }
bool onPlayButton(const MouseState& m) { return inside(m, 280, 320, 450, 475); }
bool onSlowerButton(const MouseState& m) { return inside(m, 320, 360, 450, 475); }
bool onFasterButton(const MouseState& m) { return inside(m, 360, 400, 450, 475); }

bool onVolumeKnob(const Program& p) {
  const int top = 5 * p.FmVolume + 335;
  return inside(p.mouse, 310, 330, top, top + 5);
}

// The channel whose mute (top 75) or solo (top 115) button is under the
// pointer, or 0. Only the song's channels react; the last match wins.
int16_t channelButtonAt(const Program& p, int top) {
  int16_t found = 0;
  for (int16_t c = 1; c <= p.song.channelCount(); ++c)
    if (inside(p.mouse, 56 * c + 10, 56 * c + 37, top, top + 25)) found = c;
  return found;
}

// The knob, mute and solo tests of the VU view, then faster and slower.
// Each test sees the position of the last poll, which after a wait is the
// release position.
void testChannelAndSpeedControls(Program& p) {
  if (p.ViewMode == kViewVuMeters) {
    if (onVolumeKnob(p)) dragVolume(p);
    if (int16_t c = channelButtonAt(p, 75)) {
      toggleMute(p, c);
      waitForRelease(p);
    }
    if (int16_t c = channelButtonAt(p, 115)) {
      toggleSolo(p, c);
      waitForRelease(p);
    }
  }
  if (onFasterButton(p.mouse)) fasterSong(p);
  if (onSlowerButton(p.mouse)) slowerSong(p);
}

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
    updateVuMeters(p);
  }
}

bool runMainLoopPass(Program& p) {
  pollMouse(p);
  // A song handed over by the frontend during the poll (dropped on the
  // window) opens between passes.
  if (std::optional<std::string> handed = p.pc.takeHandedSong()) {
    openHandedSong(p, *handed);
    return false;
  }
  if (p.mouse.leftDown != 0) {
    testChannelAndSpeedControls(p);
    if (testMenuTitles(p)) return true;
    if (onPlayButton(p.mouse)) playSong(p);
    if (onStopButton(p.mouse)) stopSong(p);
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
