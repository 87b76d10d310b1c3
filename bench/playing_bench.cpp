// SPDX-License-Identifier: LGPL-2.1-or-later
// The program while a song plays: a whole main-loop pass and each view's
// tick, over a nine-channel song started from the command line as a user
// starts it; and the loader on the largest song it accepts.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "state/program.h"
#include "playback/scheduler.h"
#include "song/song.h"
#include "views/staff_view.h"
#include "views/vu_view.h"
#include "tests/stepped_host.h"
#include "song/loader.h"
#include "song/song_file.h"
#include "views/vu_meters.h"
#include "app/start_up.h"
#include "app/main_loop.h"

namespace vorsel {
namespace {

using testing::SteppedHost;

// A temporary directory that is the current one while the object lives.
class SongDirectory {
 public:
  SongDirectory() {
    char pattern[] = "/tmp/vorsel-bench-XXXXXX";
    path_ = mkdtemp(pattern);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~SongDirectory() {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(path_);
  }
  void write(const std::string& name, const std::vector<uint8_t>& image) const {
    std::ofstream(path_ / name, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), long(image.size()));
  }

 private:
  std::filesystem::path path_, previous_;
};

SongFile songOf(int C, int N, const std::vector<int16_t>& stream) {
  SongFile f;
  f.version = 1.11f;
  f.channelCount = int16_t(C);
  for (int c = 0; c < C; ++c) f.instruments.push_back({0x01, 0x10, 0xF0, 0x77, 0x01, 0x20, 0xF0, 0x77});
  f.notesPerChannel = int16_t(N);
  f.enabled.assign(size_t(C), 1);
  for (int16_t v : stream) {
    f.noteBytes.push_back(uint8_t(v & 0xFF));
    f.noteBytes.push_back(uint8_t(uint16_t(v) >> 8));
  }
  return f;
}

// Nine channels of eighth notes (0.25 s at tempo 1.0), each channel a step
// of the scale away from the last, then the end-of-song restart.
std::vector<uint8_t> nineChannelSong() {
  constexpr int C = 9, kNoteRows = 64;
  const int16_t scale[] = {67, 68, 69, 70, 71, 65, 66};
  std::vector<int16_t> rows;
  for (int c = 0; c < C; ++c) rows.push_back(kCodeLength);
  for (int c = 0; c < C; ++c) rows.push_back(25);
  for (int r = 0; r < kNoteRows; ++r)
    for (int c = 0; c < C; ++c) rows.push_back(scale[(r + c) % 7]);
  for (int c = 0; c < C; ++c) rows.push_back(c == 0 ? kCodeEndOfSong : 0);
  const int N = int(rows.size()) / C;
  return buildSongFile(songOf(C, N, rows));
}

// The program as started with a song on the command line: VU view, playing.
// Then the card is moved out of reach (FmBasePort at a base where no card
// answers), so the pass is the program's own work: the OPL core's rendering
// is measured on its own (synth_bench.cpp) and in the whole-process runs.
struct PlayingMachine {
  explicit PlayingMachine(int16_t view) : pc(MachineConfig{.command_tail = "NINE.VSL"}, host), p(pc) {
    host.pc = &pc;
    dir.write("NINE.VSL", nineChannelSong());
    startUp(p);
    p.ViewMode = view;
    buildScreen(p);
    p.FmBasePort = 0x280;
  }
  SongDirectory dir;
  SteppedHost host;
  VirtualPc pc;
  Program p;
};

const char* viewName(int16_t view) { return view == kViewStaff ? "staff view" : "VU view"; }

// Goal (issue 2 sets the idle pass): a pass while nine channels play. One
// millisecond of virtual time a pass, so notes fall due at their real rate.
void BM_MainLoopPassPlaying9Channels(benchmark::State& state) {
  const int16_t view = int16_t(state.range(0));
  PlayingMachine m(view);
  if (m.p.Playing != -1 || m.p.song.channelCount() != 9) state.SkipWithError("the song did not start");
  for (auto _ : state) {
    if (view == kViewStaff && m.p.ScrollX > kScrollLimit - 1.0f) m.p.ScrollX = kScrollStart;  // no staff redraw
    benchmark::DoNotOptimize(runMainLoopPass(m.p));
  }
  state.SetLabel(viewName(view));
}
BENCHMARK(BM_MainLoopPassPlaying9Channels)->Arg(kViewStaff)->Arg(kViewVuMeters);

// Each view's tick alone, as idleTick runs it, time moving 1 ms a call.
void BM_ViewTick9Channels(benchmark::State& state) {
  const int16_t view = int16_t(state.range(0));
  PlayingMachine m(view);
  for (auto _ : state) {
    ++m.host.passes;
    if (view == kViewStaff) {
      if (m.p.ScrollX > kScrollLimit - 1.0f) m.p.ScrollX = kScrollStart;
      staffTick(m.p);
    } else {
      vuTick(m.p);
      updateVuMeters(m.p);
    }
  }
  state.SetLabel(view == kViewStaff ? "staffTick" : "vuTick + updateVuMeters");
}
BENCHMARK(BM_ViewTick9Channels)->Arg(kViewStaff)->Arg(kViewVuMeters);

// The staff view's wrap: the whole staff redrawn once every ~5,800 ticks.
void BM_DrawStaff(benchmark::State& state) {
  PlayingMachine m(kViewStaff);
  for (auto _ : state) drawStaff(m.p);
  state.SetLabel("the wrap's redraw");
}
BENCHMARK(BM_DrawStaff)->Unit(benchmark::kMicrosecond);

// The largest song the loader accepts: (C + 1) x N = 32767 entries, which
// only C = 6, N = 4681 gives (32767 = 7 x 31 x 151), every entry stored.
std::vector<uint8_t> largestSong() {
  constexpr int C = 6, N = 4681;
  std::vector<int16_t> stream(size_t((C + 1) * N));
  for (size_t i = 0; i < stream.size(); ++i) stream[i] = int16_t(i % 3 == 0 ? 69 : i % 3 == 1 ? 253 : 25);
  return buildSongFile(songOf(C, N, stream));
}

// Read through the DOS file services in 2,000-byte chunks, checked, the
// chip reset and programmed, the stream filled.
void BM_LoadLargestSong(benchmark::State& state) {
  SongDirectory dir;
  const std::vector<uint8_t> image = largestSong();
  dir.write("LARGEST.VSL", image);
  SteppedHost host;
  VirtualPc pc(MachineConfig{}, host);
  host.pc = &pc;
  Program p(pc);
  p.FmBasePort = 0x220;
  for (auto _ : state) {
    if (loadSong(p, "LARGEST.VSL") != 111) state.SkipWithError("the song did not load");
    // The chip writes pile up rendered audio; hand it over untimed.
    state.PauseTiming();
    pc.synth().takeSamples();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
  state.SetLabel(std::to_string(image.size()) + " bytes, 32767 entries");
}
BENCHMARK(BM_LoadLargestSong)->Unit(benchmark::kMicrosecond);

void BM_ParseLargestSong(benchmark::State& state) {
  const std::vector<uint8_t> image = largestSong();
  for (auto _ : state) {
    SongFile f;
    benchmark::DoNotOptimize(parseSongFile(image, f));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
}
BENCHMARK(BM_ParseLargestSong)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vorsel
