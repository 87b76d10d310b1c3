// SPDX-License-Identifier: LGPL-2.1-or-later
// The drawing layer's hot paths: a line of menu text and the view-area fill.
#include <benchmark/benchmark.h>

#include "state/program.h"
#include "ui/draw.h"
#include "ui/font.h"
#include "tests/stepped_host.h"
#include "ui/circle.h"
#include "ui/flood_fill.h"
#include "ui/screen_save.h"

namespace vorsel {
namespace {

using testing::SteppedHost;

struct BenchScreen {
  BenchScreen() : pc(MachineConfig{}, host), program(pc) {
    setGraphicsScreen(program);
    program.screen.ScreenSave.assign(kScreenSaveWords, 0);
    program.screen.GlyphTable.assign(kGlyphTableBytes, 0);
    decodeFont(program);
  }
  SteppedHost host{0};  // time stands still
  VirtualPc pc;
  Program program;
};

// Goal: below 20 us per line.
void BM_DrawTextLine40AtStep1x2(benchmark::State& state) {
  BenchScreen s;
  const std::string line = "Vorsel song player - FILE DISPLAY HELP !";  // 40 characters
  for (auto _ : state) {
    drawText(s.program, line, 4, 100, 1, 2, 15);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(line.size()));
}
BENCHMARK(BM_DrawTextLine40AtStep1x2);

// Goal: below 2 ms. The view area (0,26)-(639,444) between border rows, with
// the staff lines inside (colour 7) to cross; paint alternates so every fill
// repaints the whole area.
void BM_FloodFillViewArea(benchmark::State& state) {
  BenchScreen s;
  drawLine(s.program, 0, 25, 639, 25, 15);
  drawLine(s.program, 0, 445, 639, 445, 15);
  for (int b = 1; b <= 400; b += 40)
    for (int k = 50; k <= 74; k += 6) drawLine(s.program, 0, b + k, 639, b + k, 7);
  int16_t paint = 1;
  for (auto _ : state) {
    floodFill(s.program, 320, 240, paint, 15);
    paint = int16_t(paint == 1 ? 2 : 1);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 640 * 419);
}
BENCHMARK(BM_FloodFillViewArea)->Unit(benchmark::kMicrosecond);

void BM_SaveRestoreAboutBlock(benchmark::State& state) {
  BenchScreen s;
  for (auto _ : state) {
    saveBlock(s.program, 120, 165, 520, 335);
    restoreBlock(s.program, 120, 165);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SaveRestoreAboutBlock)->Unit(benchmark::kMicrosecond);

void BM_DrawFaceHead(benchmark::State& state) {
  BenchScreen s;
  for (auto _ : state) {
    drawCircle(s.program, 225, 380, 30, 15, kFullCircle, kFullCircle, 1.1);
    drawCircle(s.program, 225, 390, 14, 8, 3.0, 0.2, 10 / 16.0);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DrawFaceHead);

}  // namespace
}  // namespace vorsel
