// The meters' bars: started by vuTick, decayed here on the clock.
#include "state/program.h"
#include "ui/draw.h"
#include "views/vu_view.h"
#include "views/vu_meters.h"

namespace vorsel {

namespace {
constexpr int16_t kWell = 14, kBar = 10;
}

void updateVuMeters(Program& p) {
  const int C = p.song.channelCount();
  for (int i = 1; i <= C; ++i) {
    VuMeter& meter = p.VuMeters[size_t(i)];
    const int X = 56 * i;
    // Erases the row three above the bar's top; as the level falls by one
    // per step, the erased row walks down the bar.
    const int L = meter.level;
    drawLine(p, X + 12, 291 - L, X + 35, 291 - L, kWell);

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
