// SPDX-License-Identifier: LGPL-2.1-or-later
// The meters' bars: started by vuTick, decayed here on the clock.
#include <cstring>
#include <utility>

#include "state/program.h"
#include "ui/draw.h"
#include "ui/draw_pixels.h"
#include "views/vu_view.h"
#include "views/vu_meters.h"

namespace vorsel {

namespace {
constexpr int16_t kWell = 14, kBar = 10;
constexpr int kWellLeft = 12, kWellWidth = 24;  // columns X + 12 to X + 35
static_assert(56 * kVuMeterCount + kWellLeft + kWellWidth <= VideoMemory::kWidth, "every well lies on the screen");

static_assert(kWellWidth % 8 == 0, "a well's row is read in words of eight pixels");

// The row y of the well of the meter at column X back in the well's colour,
// as a line drawn across it would. Most passes every meter erases the row it
// erased the pass before (a level stays put for many passes, a silent
// meter's for good), so the row is read first, eight pixels a word, and
// written only when a pixel has another colour: the screen is the same.
void eraseWellRow(VideoMemory& vga, int X, int y) {
  if (unsigned(y) >= unsigned(VideoMemory::kHeight)) return;
  const size_t offset = size_t(y) * VideoMemory::kWidth + size_t(X + kWellLeft);
  const uint8_t* row = std::as_const(vga).pixels() + offset;
  constexpr uint64_t kWellWord = 0x0101010101010101ull * kWell;
  for (int x = 0; x < kWellWidth; x += 8) {
    uint64_t word;
    std::memcpy(&word, row + x, 8);
    if (word != kWellWord) return fillRow(vga.pixelRows(y, y) + offset, kWellWidth, kWell);
  }
}
}  // namespace

void updateVuMeters(Program& p) {
  const int C = p.song.channelCount();
  VideoMemory& vga = p.pc.vga();
  for (int i = 1; i <= C; ++i) {
    VuMeter& meter = p.VuMeters[size_t(i)];
    const int X = 56 * i;
    // Erases the row three above the bar's top; as the level falls by one
    // per step, the erased row walks down the bar.
    const int L = meter.level;
    eraseWellRow(vga, X, 291 - L);

    if (L == kVuNoteStart && meter.active == 0) {
      meter.level = int16_t(8 * p.FmVolume + 11);
      fillBox(p, X + 12, 294 - meter.level, X + 35, 291, kBar);
      p.vuDecayStep = p.song.channels[size_t(i)].noteLength / 25.0f;
      meter.nextStepTime = p.pc.clockSeconds() + p.vuDecayStep;
      meter.active = 1;
    }
    if (meter.active != 0 && meter.nextStepTime <= p.pc.clockSeconds()) {
      meter.level = int16_t(meter.level - 1);
      if (meter.level == 0) meter.active = 0;
      meter.nextStepTime += p.vuDecayStep;
    }
  }
}

void trimMeters(Program& p) {
  const int C = p.song.channelCount();
  for (int ch = 1; ch <= C; ++ch) {
    const int X = 56 * ch;
    fillBox(p, X + 12, 286 - 8 * p.FmVolume, X + 35, 161, kWell);
  }
}

}  // namespace vorsel
