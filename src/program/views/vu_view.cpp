// SPDX-License-Identifier: LGPL-2.1-or-later
#include "views/vu_view.h"

#include "state/program.h"
#include "fm/fm_chip.h"
#include "ui/draw.h"
#include "ui/font.h"
#include "ui/menus.h"
#include "ui/circle.h"
#include "ui/flood_fill.h"
#include "views/volume_knob.h"

namespace vorsel {

namespace {

// kUnlit has the same value as the colour updateVuMeters erases bars to, so an erased row matches
// a freshly drawn well.
constexpr int16_t kUnlit = 14, kAbsent = 11, kMuteLit = 10, kSoloLit = 12;
constexpr int16_t kPanel = 5, kDark = 8, kWhite = 15;

// Channels count from 1, so channel 1 starts at x = 56 and channel 10 at 560.
int columnX(int16_t channel) { return 56 * channel; }
// The centre rows, repeated as literals in drawChannelControls and in the two pixel readers; all
// must move together.
int indicatorY(Indicator kind) { return kind == Indicator::Mute ? 87 : 127; }

// An indicator centred 12 rows below top (87 for 75, 127 for 115) with radius 9 stays inside the
// panel fill.
void drawButton(Program& p, int X, int top) {
  drawBoxOutline(p, X + 10, top, X + 37, top + 25, kWhite);
  fillBox(p, X + 11, top + 1, X + 36, top + 24, kPanel);
}

void drawLabelBox(Program& p, int top, int bottom) {
  drawBoxOutline(p, 0, top, 40, bottom, kWhite);
  fillBox(p, 1, top + 1, 39, bottom - 1, kPanel);
}

}  // namespace

void drawVuView(Program& p) {
  hidePointer(p);
  fillBox(p, 0, 26, 639, 444, 0);
  drawChannelControls(p);

  // The outline shares the fill's edges, so it has to be drawn second or the fill would cover it.
  fillBox(p, 185, 330, 455, 436, kPanel);
  drawBoxOutline(p, 185, 330, 455, 436, kWhite);

  drawLabelBox(p, 75, 100);
  drawLabelBox(p, 115, 140);
  drawLabelBox(p, 218, 241);
  drawLabelBox(p, 301, 324);
  drawText(p, "Mute", 2, 77, 1, 2, kUnlit);
  drawText(p, "Solo", 2, 117, 1, 2, kUnlit);
  drawText(p, "VU", 2, 220, 1, 2, kUnlit);
  drawText(p, "Note", 2, 303, 1, 2, kUnlit);

  drawBoxOutline(p, 309, 334, 331, 417, kWhite);
  fillBox(p, 310, 336, 330, 416, kDark);
  drawText(p, "Volume", 295, 417, 1, 2, kWhite);
  drawText(p, "Quiet", 263, 335, 1, 1, kWhite);
  drawText(p, "Loud", 333, 408, 1, 1, kWhite);

  setFmVolume(p, p.FmVolume);
  drawVolumeFaces(p);
  drawVolumeKnob(p);
  highlightMenuItem(p, kMenuItemNone);
  showPointer(p);
}

void drawChannelControls(Program& p) {
  hidePointer(p);
  for (int16_t ch = 1; ch <= kVuMeterCount; ++ch) {
    const int X = columnX(ch);
    // Columns past the song's channel count are still drawn, but in kAbsent.
    const int16_t c = ch <= p.song.channelCount() ? kUnlit : kAbsent;
    drawBoxOutline(p, X + 10, 159, X + 37, 293, kWhite);
    drawBoxOutline(p, X + 11, 160, X + 36, 292, kDark);
    fillBox(p, X + 12, 161, X + 35, 291, c);

    drawBoxOutline(p, X + 7, 303, X + 41, 321, kWhite);
    drawBoxOutline(p, X + 5, 302, X + 42, 322, kDark);
    drawBoxOutline(p, X + 4, 301, X + 43, 323, kWhite);

    drawButton(p, X, 115);
    drawButton(p, X, 75);

    // The circles follow the buttons, whose fill would cover them, and precede the flood fills,
    // which need a closed border of colour c.
    drawCircle(p, X + 23, 87, 9, c);
    drawCircle(p, X + 23, 127, 9, c);
    floodFill(p, X + 23, 127, c, c);
    floodFill(p, X + 23, 87, c, c);
  }
  showPointer(p);
}

// Redraws the outline in the new colour first, so the fill runs over the old colour and stops at
// the new ring. The centre pixel ends up holding the state that isMuteLit and isSoloLit read.
void drawIndicator(Program& p, int16_t channel, Indicator kind, int16_t colour) {
  const int x = columnX(channel) + 23, y = indicatorY(kind);
  hidePointer(p);
  drawCircle(p, x, y, 9, colour);
  floodFill(p, x, y, colour, colour);
  showPointer(p);
}

// The indicators are the only record of what the display shows: the press
// handlers read their centre pixels back.
bool isMuteLit(Program& p, int16_t channel) { return readPixel(p, columnX(channel) + 23, 87) == kMuteLit; }
bool isSoloLit(Program& p, int16_t channel) { return readPixel(p, columnX(channel) + 23, 127) == kSoloLit; }

// The lit pixel, not ch.muted, decides the direction; solo indicators are left as they are.
void toggleMute(Program& p, int16_t channel) {
  ChannelState& ch = p.song.channels[size_t(channel)];
  if (!isMuteLit(p, channel)) {
    drawIndicator(p, channel, Indicator::Mute, kMuteLit);
    ch.muted = 1;
  } else {
    drawIndicator(p, channel, Indicator::Mute, kUnlit);
    ch.muted = 0;
  }
}

// At most one solo stays lit: with three channels, soloing 2 leaves muted as 1, 0, 1, and then
// soloing 3 gives 1, 1, 0.
void toggleSolo(Program& p, int16_t channel) {
  const int16_t C = p.song.channelCount();
  if (isSoloLit(p, channel)) {
    // Cancelling unmutes every channel, also those muted before the solo.
    for (int16_t v = 1; v <= C; ++v) {
      p.song.channels[size_t(v)].muted = 0;
      drawIndicator(p, v, Indicator::Solo, kUnlit);
      drawIndicator(p, v, Indicator::Mute, kUnlit);
    }
    return;
  }
  // Mutes every channel, the chosen one included, so the lines after the loop must come last to
  // exempt it.
  for (int16_t v = 1; v <= C; ++v) {
    drawIndicator(p, v, Indicator::Mute, kMuteLit);
    drawIndicator(p, v, Indicator::Solo, kUnlit);
    p.song.channels[size_t(v)].muted = 1;
  }
  drawIndicator(p, channel, Indicator::Solo, kSoloLit);
  drawIndicator(p, channel, Indicator::Mute, kUnlit);
  p.song.channels[size_t(channel)].muted = 0;
}

}  // namespace vorsel
