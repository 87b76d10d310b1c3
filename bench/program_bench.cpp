// SPDX-License-Identifier: LGPL-2.1-or-later
// The program's hot paths on the virtual PC.
#include <adplug/emuopl.h>
#include <adplug/wemuopl.h>
#include <benchmark/benchmark.h>
#include <unistd.h>
extern "C" {
#include <adplug/nukedopl.h>
}

#include <filesystem>
#include <fstream>

#include "machine/nuked_opl3.h"
#include "state/program.h"
#include "fm/fm_chip.h"
#include "frontends/headless/headless_runner.h"
#include "tests/demo_song.h"
#include "tests/stepped_host.h"
#include "app/main_loop.h"

namespace vorsel {
namespace {

using testing::SteppedHost;

// Times the idle main-loop pass, the chip detection, and the demo song rendered in two ways. The
// first two drive a Program directly, through BenchMachine. The rendering cases share DemoRun,
// which writes the song to a temporary directory: one times complete headless sessions, the other
// records a session's FM writes and replays them into an emulator alone. Both cover kSongSeconds,
// so their times can be compared core by core.
struct BenchMachine {
  explicit BenchMachine(MachineConfig config = {}) : pc(config, host), program(pc) {
    host.pc = &pc;
    program.FmBasePort = config.card_base;
  }
  SteppedHost host;
  VirtualPc pc;
  Program program;
};

void BM_MainLoopPassIdle(benchmark::State& state) {
  BenchMachine m;
  for (auto _ : state) benchmark::DoNotOptimize(runMainLoopPass(m.program));
}
BENCHMARK(BM_MainLoopPassIdle);

void BM_DetectFmChip(benchmark::State& state) {
  BenchMachine m;
  // Replaces the base the constructor took from the config, so the argument decides which port is
  // probed.
  m.program.FmBasePort = uint16_t(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(detectFmChip(m.program));
  state.SetLabel(state.range(0) == 0x220 ? "present" : "absent");
}
BENCHMARK(BM_DetectFmChip)->Arg(0x210)->Arg(0x220);

constexpr double kSongSeconds = 60.0;
// BM_BareEmulatorSameAudio's case of libadplug's unchanged Nuked, after the three
// OplCore values.
constexpr int kLibadplugNuked = 3;

struct DemoRun {
  DemoRun() {
    dir = std::filesystem::temp_directory_path() / ("vorsel-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::vector<uint8_t> image = demoSongImage();
    std::ofstream(dir / "DEMO.VSL", std::ios::binary).write(reinterpret_cast<const char*>(image.data()), long(image.size()));
    options.headless = true;
    options.seconds = kSongSeconds;
    options.audio_path = (dir / "out.wav").string();
    options.command_tail = (dir / "DEMO.VSL").string();
  }
  ~DemoRun() { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
  Options options;
};

// Keeps the FM writes in the order they are reported, and drops events of other devices.
struct Recorder : CardEventObserver {
  std::vector<CardEvent> writes;
  void onCardEvent(const CardEvent& e) override {
    if (e.device == CardDevice::Fm) writes.push_back(e);
  }
};

// A whole headless run of the demo song with a WAV: 60 s of song.
void BM_HeadlessDemoWithWav(benchmark::State& state) {
  DemoRun demo;
  demo.options.opl_core = OplCore(state.range(0));
  for (auto _ : state) {
    HeadlessSession session(demo.options, {});
    benchmark::DoNotOptimize(session.run());
  }
  // A rate counter divides by the elapsed time: one 60 s run done in 0.5 s gives 120.
  state.counters["x_real_time"] =
      benchmark::Counter(kSongSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
  state.SetLabel(oplCoreName(OplCore(state.range(0))));
}
BENCHMARK(BM_HeadlessDemoWithWav)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The bare emulator rendering the same 60 s: the writes of a headless run
// applied at their sample positions, nothing else. Against the run above it
// shows what the program, the virtual PC and the WAV add. Nuked is the
// player's copy (machine/nuked_opl3.h), the core the run renders with; the
// fourth case, "nuked (libadplug)", is libadplug's own, unchanged.
void BM_BareEmulatorSameAudio(benchmark::State& state) {
  DemoRun demo;
  const bool libadplug_nuked = state.range(0) == kLibadplugNuked;
  const OplCore core = libadplug_nuked ? OplCore::Nuked : OplCore(state.range(0));
  demo.options.opl_core = core;
  Recorder recorder;
  {
    // Runs once, untimed, to collect the writes. The recorder is declared outside the block, so it
    // outlives the session that reports to it.
    HeadlessSession session(demo.options, {});
    session.addCardObserver(recorder);
    session.run();
  }
  const uint64_t total_frames = uint64_t(kSongSeconds * kSampleRateHz);
  std::vector<int16_t> out(2 * total_frames);
  for (auto _ : state) {
    // Both structs are declared, but only the chosen one is reset and used. chip stays null in the
    // two Nuked cases, which is what the branches below test first.
    opl3_chip libadplug;
    nuked::opl3_chip nuked;
    std::unique_ptr<Copl> chip;
    if (libadplug_nuked) {
      OPL3_Reset(&libadplug, kSampleRateHz);
    } else if (core == OplCore::Nuked) {
      nuked::OPL3_Reset(&nuked, kSampleRateHz);
    } else if (core == OplCore::Ym3812) {
      auto emu = std::make_unique<CEmuopl>(kSampleRateHz, true, true);
      emu->settype(Copl::TYPE_OPL2);
      emu->init();
      chip = std::move(emu);
    } else {
      chip = std::make_unique<CWemuopl>(kSampleRateHz, true, true);
    }
    auto render = [&](uint64_t from, uint64_t to) {
      while (from < to) {
        // At most 4096 frames a call. A frame is two samples, hence the index 2 * from.
        int n = int(std::min<uint64_t>(to - from, 4096));
        if (chip)
          chip->update(&out[2 * from], n);
        else if (libadplug_nuked)
          OPL3_GenerateStream(&libadplug, &out[2 * from], uint32_t(n));
        else
          nuked::OPL3_GenerateStream(&nuked, &out[2 * from], uint32_t(n));
        from += uint64_t(n);
      }
    };
    uint64_t done = 0;
    for (const CardEvent& e : recorder.writes) {
      // Rounds down to a whole frame: at 44,100 Hz, 1,500 us is 66.15 and gives 66. Writes past
      // the end are held to total_frames, so rendering stays inside out.
      uint64_t frame = std::min(total_frames, e.time_us * kSampleRateHz / 1000000);
      render(done, frame);
      // Doesn't step back: a write timed before the last one is applied at once, and no frame is
      // rendered twice.
      done = std::max(done, frame);
      if (chip)
        chip->write(e.reg, e.value);
      else if (libadplug_nuked)
        OPL3_WriteReg(&libadplug, e.reg, e.value);
      else
        nuked::OPL3_WriteReg(&nuked, e.reg, e.value);
    }
    // The stretch after the last write still has to be rendered to fill the 60 s.
    render(done, total_frames);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel(libadplug_nuked ? "nuked (libadplug)" : oplCoreName(core));
}
BENCHMARK(BM_BareEmulatorSameAudio)->DenseRange(0, kLibadplugNuked)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorsel
