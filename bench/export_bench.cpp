// SPDX-License-Identifier: LGPL-2.1-or-later
// What the exports and the core switch cost. A switch runs on the window's
// audio thread inside one device pull, so it must stay far below a 512-frame
// buffer (11.6 ms); the stems render the run once more per channel.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "captures/vgm_writer.h"
#include "machine/synth.h"

namespace vorsel {
namespace {

// Nine channels sounding, so the switch hands over a busy chip.
void keyOnAllChannels(Synth& synth) {
  const int note[][2] = {{0x20, 0x01}, {0x23, 0x01}, {0x40, 0x10}, {0x43, 0x00}, {0x60, 0xF0},
                         {0x63, 0xF0}, {0x80, 0x77}, {0x83, 0x77}};
  for (int ch = 0; ch < 9; ++ch) {
    const int op = ch / 3 * 8 + ch % 3;
    for (const auto& w : note) synth.writeFm(0, uint8_t(w[0] + op), uint8_t(w[1]));
    synth.writeFm(0, uint8_t(0xA0 + ch), 0x98);
    synth.writeFm(0, uint8_t(0xB0 + ch), 0x31);
  }
}

void BM_SynthCoreSwitch(benchmark::State& state) {
  const auto to = OplCore(state.range(0));
  Synth synth(OplCore::Nuked);
  keyOnAllChannels(synth);
  uint64_t t = 0;
  for (auto _ : state) {
    synth.switchCore(t, to);
    t += 1000;
    state.PauseTiming();
    synth.renderUntil(t);
    synth.takeSamples();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SynthCoreSwitch)->Arg(int(OplCore::Nuked))->Arg(int(OplCore::Ym3812))->Arg(int(OplCore::Dosbox));

// A minute of busy playing as VGM: a key-on pair every 10 ms on each of nine
// channels.
void BM_VgmMinuteOfWrites(benchmark::State& state) {
  const std::string path = "/tmp/vorsel-bench-" + std::to_string(::getpid()) + ".vgm";
  for (auto _ : state) {
    VgmWriter vgm;
    std::string error;
    vgm.open(path, OplChip::Ym3812, error);
    for (uint64_t t = 0; t < 60'000'000; t += 10'000)
      for (uint8_t ch = 0; ch < 9; ++ch) {
        vgm.onCardEvent({t + ch * 41, CardDevice::Fm, uint8_t(0xA0 + ch), 0x98});
        vgm.onCardEvent({t + ch * 41 + 20, CardDevice::Fm, uint8_t(0xB0 + ch), 0x31});
      }
    vgm.close(60'000'000, "BENCH.VSL", error);
  }
  std::remove(path.c_str());
}
BENCHMARK(BM_VgmMinuteOfWrites)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorsel
