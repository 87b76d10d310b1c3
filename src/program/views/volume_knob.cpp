// SPDX-License-Identifier: LGPL-2.1-or-later
// The volume panel of the VU view: the knob on its slider and the two faces.
#include "state/program.h"
#include "fm/fm_chip.h"
#include "playback/scheduler.h"
#include "ui/draw.h"
#include "views/vu_view.h"
#include "ui/circle.h"
#include "ui/flood_fill.h"
#include "views/vu_meters.h"
#include "views/volume_knob.h"

namespace vorsel {

namespace {
constexpr int16_t kTrack = 8, kKnob = 12, kKnobEdge = 14, kFaceEdge = 15, kFace = 12, kFeatures = 8;
constexpr int16_t kMaxVolume = 15;

int knobTop(const Program& p) { return 5 * p.FmVolume + 335; }
}  // namespace

void dragVolume(Program& p) {
  int T = knobTop(p);
  hidePointer(p);
  do {
    pollMouse(p);
    const int y = p.mouse.y;
    bool changed = false;
    // Down the slider is louder. The level moves one step per pass, and only
    // while the pointer is more than three rows from the knob's top.
    if (T + 3 < y && y < 415) {
      if (p.FmVolume < kMaxVolume) {
        ++p.FmVolume;
        changed = true;
      }
    } else if (335 < y && y < T - 3 && p.FmVolume > 0) {
      --p.FmVolume;
      trimMeters(p);
      changed = true;
    }
    if (changed) {
      setFmVolume(p, p.FmVolume);
      drawVolumeFaces(p);
      drawVolumeKnob(p);
      T = knobTop(p);
    }
    if (p.Playing == -1) vuTick(p);
    updateVuMeters(p);
  } while (p.mouse.leftDown != 0);
  showPointer(p);
}

void drawVolumeKnob(Program& p) {
  const int v = p.FmVolume;
  if (v > 0) fillBox(p, 310, 5 * v + 330, 330, 5 * v + 335, kTrack);
  if (v < kMaxVolume) fillBox(p, 310, 5 * v + 340, 330, 5 * v + 345, kTrack);
  fillBox(p, 310, 5 * v + 335, 330, 5 * v + 340, kKnob);
  drawBoxOutline(p, 310, 5 * v + 335, 330, 5 * v + 340, kKnobEdge);
}

void drawVolumeFaces(Program& p) {
  // The mouth opens with the level: flat at 0, a deep smile at 15.
  const float mouthAspect = float(p.FmVolume) / 16.0f;
  for (int cx : {225, 415}) {
    drawCircle(p, cx, 380, 30, kFaceEdge, kFullCircle, kFullCircle, 1.1f);
    floodFill(p, cx, 390, kFace, kFaceEdge);
    fillBox(p, cx - 12, 365, cx - 9, 380, kFeatures);
    fillBox(p, cx + 8, 365, cx + 11, 380, kFeatures);
    drawCircle(p, cx, 390, 14, kFeatures, 3.0f, 0.2f, mouthAspect);
    drawCircle(p, cx, 391, 14, kFeatures, 3.0f, 0.2f, mouthAspect);
  }
}

}  // namespace vorsel
