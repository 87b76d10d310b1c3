#include "app/program.h"
#include "playback/ticks.h"

namespace vorsel {

namespace {

// Click regions have exclusive bounds.
bool inside(const MouseState& m, int xMin, int xMax, int yMin, int yMax) {
  return m.x > xMin && m.x < xMax && m.y > yMin && m.y < yMax;
}

bool onPlayButton(const MouseState& m) { return inside(m, 280, 320, 450, 475); }

}  // namespace

void buildScreen(Program& p) { showPointer(p); }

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
