// The program's hot paths on the virtual PC.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/program.h"
#include "fm/fm_chip.h"
#include "platform/headless/headless_runner.h"
#include "tools/demo_song.h"

namespace vorsel {
namespace {

struct BenchHost : Host {
  VirtualPc* pc = nullptr;
  uint64_t passes = 0;
  void endPass() override { ++passes; }
  uint64_t now_us() override { return passes * 1000 + pc->bus().bus_time_us(); }
};

struct BenchMachine {
  explicit BenchMachine(MachineConfig config = {}) : pc(config, host), program(pc) {
    host.pc = &pc;
    program.FmBasePort = config.card_base;
  }
  BenchHost host;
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
  m.program.FmBasePort = uint16_t(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(detectFmChip(m.program));
  state.SetLabel(state.range(0) == 0x220 ? "present" : "absent");
}
BENCHMARK(BM_DetectFmChip)->Arg(0x210)->Arg(0x220);

// A whole headless run of the demo song with a WAV, per second of song.
void BM_HeadlessDemoWithWav(benchmark::State& state) {
  const double seconds = double(state.range(0));
  auto dir = std::filesystem::temp_directory_path() / ("vorsel-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::vector<uint8_t> image = demoSongImage();
  std::ofstream(dir / "DEMO.VSL", std::ios::binary).write(reinterpret_cast<const char*>(image.data()), long(image.size()));
  Options options;
  options.headless = true;
  options.seconds = seconds;
  options.wav_path = (dir / "out.wav").string();
  options.command_tail = (dir / "DEMO.VSL").string();
  for (auto _ : state) {
    HeadlessSession session(options, {});
    benchmark::DoNotOptimize(session.run());
  }
  state.counters["x_real_time"] =
      benchmark::Counter(seconds * double(state.iterations()), benchmark::Counter::kIsRate);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_HeadlessDemoWithWav)->Arg(60)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorsel
