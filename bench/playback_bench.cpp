// SPDX-License-Identifier: LGPL-2.1-or-later
// Playback's hot paths: the scheduler's pass, the meters' step and a staff
// pass that draws a note.
#include <benchmark/benchmark.h>

#include "state/program.h"
#include "playback/scheduler.h"
#include "ui/screen.h"
#include "views/vu_view.h"
#include "tests/stepped_host.h"
#include "views/vu_meters.h"
#include "app/main_loop.h"

namespace vorsel {
namespace {

using testing::SteppedHost;

MachineConfig configFor(OplCore core) {
  MachineConfig config;
  config.opl_core = core;
  return config;
}

// A machine with a song of C channels built in memory: every channel enabled
// at its first row, tempo 1.0.
struct PlaybackMachine {
  PlaybackMachine(int C, std::vector<int16_t> stream, OplCore core = OplCore::Nuked)
      : pc(configFor(core), host), p(pc) {
    host.pc = &pc;
    p.FmBasePort = 0x220;
    setGraphicsScreen(p);
    p.VuMeters.assign(kVuMeterCount + 1, VuMeter{});
    p.song.header.channelCount = int16_t(C);
    p.song.header.notesPerChannel = int16_t(stream.size() / size_t(C + 1));
    p.song.NoteStream.assign(1, 0);
    p.song.NoteStream.insert(p.song.NoteStream.end(), stream.begin(), stream.end());
    p.song.channels.assign(size_t(C) + 1, ChannelState{});
    for (int c = 1; c <= C; ++c) {
      ChannelState& ch = p.song.channels[size_t(c)];
      ch.enabled = 1;
      ch.position = 1;
      ch.octave = 4;
      ch.tempoFactor = 1.0f;
      ch.noteLength = 0.25f;
    }
  }
  SteppedHost host;
  VirtualPc pc;
  Program p;
};

// Nine channels holding notes that end long from now: the common tick.
void BM_StepChannelsNothingDue(benchmark::State& state) {
  PlaybackMachine m(9, std::vector<int16_t>(10 * 4, 69));
  for (int c = 1; c <= 9; ++c) {
    ChannelState& ch = m.p.song.channels[size_t(c)];
    ch.position = 1 + 2 * 9;
    ch.phase = kPhaseSounding;
    ch.endTime = 1e6f;
  }
  for (auto _ : state) stepChannels(m.p, TickVariant::Sound);
}
BENCHMARK(BM_StepChannelsNothingDue);

// Ten bars standing between two decay steps: ten one-row lines.
void BM_UpdateVuMeters10Channels(benchmark::State& state) {
  PlaybackMachine m(10, std::vector<int16_t>(11, 0));
  for (int c = 1; c <= 10; ++c) m.p.VuMeters[size_t(c)] = {int16_t(20 + 8 * c), 1e6f, 1};
  for (auto _ : state) updateVuMeters(m.p);
}
BENCHMARK(BM_UpdateVuMeters10Channels);

// A song of one channel whose two rows are notes that are never held, so
// every staff tick draws a note and keys it on. The whole main-loop pass
// also ends a pass of the machine: its millisecond of audio is rendered by
// the OPL core at the key-on writes, which dominates the pass.
void BM_StaffPassDrawingANote(benchmark::State& state) {
  const bool whole_pass = state.range(0) != 0;
  const OplCore core = state.range(1) == 0 ? OplCore::Nuked : OplCore::Dosbox;
  PlaybackMachine m(1, {69, 20}, core);
  m.p.ViewMode = kViewStaff;
  m.p.Playing = -1;
  for (auto _ : state) {
    m.p.ScrollX = 100.0f;  // no wrap
    if (whole_pass)
      runMainLoopPass(m.p);
    else
      staffTick(m.p);
  }
  state.SetLabel(std::string(whole_pass ? "main-loop pass" : "staffTick") + ", " + oplCoreName(core));
}
BENCHMARK(BM_StaffPassDrawingANote)->Args({0, 0})->Args({1, 0})->Args({1, 1});

}  // namespace
}  // namespace vorsel
