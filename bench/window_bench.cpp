// SPDX-License-Identifier: LGPL-2.1-or-later
// The window frontend's per-frame and per-pull work: making the picture from
// the VGA (palette conversion and pointer) and scaling it into the window's
// canvas, in memory so that no display is needed; and one audio pull of the
// realtime path.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frontends/frame_image.h"
#include "frontends/realtime_audio.h"
#include "frontends/sdl/window.h"
#include "frontends/sdl/screen_geometry.h"
#include "machine/virtual_pc.h"
#include "tests/stepped_host.h"

namespace vorsel {
namespace {

using testing::SteppedHost;

// A graphics screen with every colour on it and the pointer shown.
struct Screen {
  Screen() {
    pc.vga().setMode(Vga::Mode::Graphics);
    for (int y = 0; y < Vga::kHeight; ++y)
      for (int x = 0; x < Vga::kWidth; ++x) pc.vga().setPixel(x, y, uint8_t((x / 8 + y / 16) & 15));
    MouseDriver::Registers show{1, 0, 0, 0};
    pc.mouse().interrupt(show);
  }
  SteppedHost host{0};  // time stands still
  VirtualPc pc{MachineConfig{}, host};
};

void BM_ComposeFrame(benchmark::State& state) {
  Screen s;
  FrameComposer composer;
  for (auto _ : state) {
    composer.compose(s.pc.vga(), s.pc.mouse());
    benchmark::DoNotOptimize(composer.image().argb.data());
  }
}
BENCHMARK(BM_ComposeFrame)->Unit(benchmark::kMicrosecond);

// What a frame slot costs when nothing changed: the comparison alone.
void BM_UnchangedFrame(benchmark::State& state) {
  Screen s;
  FrameComposer composer;
  composer.update(s.pc.vga(), s.pc.mouse());
  for (auto _ : state) benchmark::DoNotOptimize(composer.update(s.pc.vga(), s.pc.mouse()));
}
BENCHMARK(BM_UnchangedFrame)->Unit(benchmark::kMicrosecond);

// Presenting a frame into a window-sized canvas at scale state.range(0):
// the whole picture made afresh (palette conversion and pointer) and scaled,
// as after a palette change, a mode change or an exposed window.
void BM_PresentWholeFrame(benchmark::State& state) {
  const int scale = int(state.range(0));
  Screen s;
  FrameComposer composer;
  const ScreenArea area = fitScreen(640 * scale, 480 * scale);
  std::vector<uint32_t> canvas(size_t(area.width) * size_t(area.height));
  for (auto _ : state) {
    composer.compose(s.pc.vga(), s.pc.mouse());
    scaleRows(composer.image(), {0, 480}, area, canvas.data(), area.width);
    benchmark::DoNotOptimize(canvas.data());
  }
}
BENCHMARK(BM_PresentWholeFrame)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

// The usual frame: the pointer moved, so only its rows are made and scaled.
void BM_PresentPointerMove(benchmark::State& state) {
  Screen s;
  FrameComposer composer;
  const ScreenArea area = fitScreen(1280, 960);
  std::vector<uint32_t> canvas(size_t(area.width) * size_t(area.height));
  composer.update(s.pc.vga(), s.pc.mouse());
  int x = 0;
  for (auto _ : state) {
    s.pc.mouse().moveTo(x = (x + 1) % 600, 200);
    composer.update(s.pc.vga(), s.pc.mouse());
    for (RowSpan rows : composer.changed()) scaleRows(composer.image(), rows, area, canvas.data(), area.width);
    benchmark::DoNotOptimize(canvas.data());
  }
}
BENCHMARK(BM_PresentPointerMove)->Unit(benchmark::kMicrosecond);

// The window system's part, on SDL's in-memory surfaces: a whole 1280x960
// frame blitted as it would be onto a window surface of another layout.
void BM_ConvertWholeFrameForAnotherLayout(benchmark::State& state) {
  SDL_Surface* ours = SDL_CreateRGBSurfaceWithFormat(0, 1280, 960, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Surface* theirs = SDL_CreateRGBSurfaceWithFormat(0, 1280, 960, 16, SDL_PIXELFORMAT_RGB565);
  for (auto _ : state) SDL_BlitSurface(ours, nullptr, theirs, nullptr);
  SDL_FreeSurface(ours);
  SDL_FreeSurface(theirs);
}
BENCHMARK(BM_ConvertWholeFrameForAnotherLayout)->Unit(benchmark::kMicrosecond);

// One device pull of 512 frames with ten register writes due in it, nine
// channels sounding, on core range(0). With range(1) set, the caches are
// first filled with other data, as the window's audio thread finds them
// after the 11.6 ms it sleeps between pulls on a busy machine: the
// difference is what a cold pull costs beyond the work itself.
void BM_RealtimeAudioPull(benchmark::State& state) {
  const auto core = OplCore(state.range(0));
  const bool cold = state.range(1) != 0;
  RealtimeAudio audio(core, RealtimeAudio::kBufferFrames, RealtimeAudio::latencyFor(512));
  std::vector<int16_t> out(2 * RealtimeAudio::kBufferFrames);
  std::vector<uint8_t> other(cold ? 64u << 20 : 0);
  uint64_t now = 0;
  for (int ch = 0; ch < 9; ++ch) {
    for (const auto& w : {std::pair{0x20, 0x01}, {0x40, 0x10}, {0x60, 0xF0}, {0x80, 0x77}})
      audio.writeFm(now, uint8_t(w.first + ch / 3 * 8 + ch % 3), uint8_t(w.second));
    audio.writeFm(now, uint8_t(0xA0 + ch), 0x98);
    audio.writeFm(now, uint8_t(0xB0 + ch), 0x31);
  }
  uint8_t fill = 0;
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      std::fill(other.begin(), other.end(), ++fill);
      benchmark::DoNotOptimize(other.data());
      state.ResumeTiming();
    }
    for (int i = 0; i < 10; ++i) audio.writeFm(now + uint64_t(i) * 1000, 0xA0, uint8_t(i));
    audio.render(out.data(), RealtimeAudio::kBufferFrames, now);
    now += 11'610;
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel(std::string(oplCoreName(core)) + (cold ? ", cold caches" : ""));
}
BENCHMARK(BM_RealtimeAudioPull)
    ->ArgsProduct({{int(OplCore::Nuked), int(OplCore::Ym3812), int(OplCore::Dosbox)}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vorsel
