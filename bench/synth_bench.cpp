// SPDX-License-Identifier: LGPL-2.1-or-later
// One second of audio from each OPL core: bare, through libadplug's classes,
// and through Synth with a register write every millisecond, so the cost of
// our sample-exact rendering and mixing shows as the difference.
#include <adplug/emuopl.h>
#include <adplug/nemuopl.h>
#include <adplug/wemuopl.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "machine/nuked_opl3.h"
#include "machine/synth.h"

namespace vorsel {
namespace {

constexpr int kRateHz = kSampleRateHz;
constexpr int kBlockFrames = 512;

// Nine channels of the same simple note, so every channel is busy.
template <typename Write>
void keyOnAllChannels(Write write) {
  const int note[][2] = {{0x20, 0x01}, {0x23, 0x01}, {0x40, 0x10}, {0x43, 0x00}, {0x60, 0xF0},
                         {0x63, 0xF0}, {0x80, 0x77}, {0x83, 0x77}};
  for (int ch = 0; ch < 9; ++ch) {
    const int op = ch / 3 * 8 + ch % 3;
    for (const auto& w : note) write(w[0] + op, w[1]);
    write(0xA0 + ch, 0x98);
    write(0xB0 + ch, 0x31);
  }
}

std::unique_ptr<Copl> makeBareCore(OplCore core) {
  switch (core) {
    case OplCore::Nuked: return std::make_unique<CNemuopl>(kRateHz);
    case OplCore::Ym3812: {
      auto chip = std::make_unique<CEmuopl>(kRateHz, true, true);
      chip->settype(Copl::TYPE_OPL2);
      chip->init();
      return chip;
    }
    case OplCore::Dosbox: return std::make_unique<CWemuopl>(kRateHz, true, true);
  }
  return nullptr;
}

void BM_BareCoreOneSecond(benchmark::State& state) {
  const auto core = static_cast<OplCore>(state.range(0));
  std::unique_ptr<Copl> chip = makeBareCore(core);
  keyOnAllChannels([&](int reg, int value) { chip->write(reg, value); });
  std::vector<short> block(2 * kBlockFrames);
  for (auto _ : state) {
    for (int done = 0; done < kRateHz; done += kBlockFrames) {
      chip->update(block.data(), std::min(kBlockFrames, kRateHz - done));
      benchmark::DoNotOptimize(block.data());
    }
  }
  state.SetLabel(oplCoreName(core));
  state.SetItemsProcessed(state.iterations() * kRateHz);
}

// The same nine voices on the player's copy of Nuked (machine/nuked_opl3.h),
// which passes by the second register bank: against BM_BareCoreOneSecond/0,
// libadplug's Nuked, what that skip saves while every operator sounds.
void BM_PlayersNukedOneSecond(benchmark::State& state) {
  nuked::opl3_chip chip;
  nuked::OPL3_Reset(&chip, kRateHz);
  keyOnAllChannels([&](int reg, int value) { nuked::OPL3_WriteReg(&chip, uint16_t(reg), uint8_t(value)); });
  std::vector<int16_t> block(2 * kBlockFrames);
  for (auto _ : state) {
    for (int done = 0; done < kRateHz; done += kBlockFrames) {
      nuked::OPL3_GenerateStream(&chip, block.data(), uint32_t(std::min(kBlockFrames, kRateHz - done)));
      benchmark::DoNotOptimize(block.data());
    }
  }
  state.SetLabel("nuked (the player's copy)");
  state.SetItemsProcessed(state.iterations() * kRateHz);
}
BENCHMARK(BM_PlayersNukedOneSecond)->Unit(benchmark::kMillisecond);

void BM_SynthOneSecondWithAWritePerMs(benchmark::State& state) {
  const auto core = static_cast<OplCore>(state.range(0));
  Synth synth{core};
  uint64_t now_us = 0;
  keyOnAllChannels([&](int reg, int value) { synth.writeFm(now_us, uint8_t(reg), uint8_t(value)); });
  for (auto _ : state) {
    for (int ms = 0; ms < 1000; ++ms) {
      now_us += 1000;
      // Alternating the low frequency byte keeps the chip's state changing.
      synth.writeFm(now_us, 0xA0 + ms % 9, (ms & 1) ? 0x98 : 0x6B);
    }
    std::vector<int16_t> out = synth.takeSamples();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel(oplCoreName(core));
  state.SetItemsProcessed(state.iterations() * kRateHz);
}

void AllCores(benchmark::internal::Benchmark* b) {
  for (OplCore core : {OplCore::Nuked, OplCore::Ym3812, OplCore::Dosbox}) b->Arg(static_cast<int>(core));
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_BareCoreOneSecond)->Apply(AllCores);
BENCHMARK(BM_SynthOneSecondWithAWritePerMs)->Apply(AllCores);

}  // namespace
}  // namespace vorsel
