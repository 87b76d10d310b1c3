// SPDX-License-Identifier: LGPL-2.1-or-later
// What a MIDI file costs to import, as vorsel-compose --from-midi does it:
// read, import, compile. The cases are the shapes that once took cubic time
// or tens of bytes of memory per byte of the file: many notes sounding at
// once on one key, tens of thousands of tracks, millions of short notes.
// Peak memory is the process's (getrusage): run one case alone to read it.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdint>
#include <vector>

#include "tools/compose/compose.h"
#include "tools/midi/midi_import.h"

namespace vorsel {
namespace {

void quantity(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t groups[4];
  int n = 0;
  do groups[n++] = uint8_t(v & 0x7F), v >>= 7;
  while (v && n < 4);
  while (n-- > 0) out.push_back(uint8_t(groups[n] | (n ? 0x80 : 0)));
}

std::vector<uint8_t> fileOf(const std::vector<std::vector<uint8_t>>& tracks) {
  std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, uint8_t(tracks.size() >> 8), uint8_t(tracks.size()), 1, 0xE0};
  for (const auto& t : tracks) {
    const size_t n = t.size() + 4;
    out.insert(out.end(), {'M', 'T', 'r', 'k', uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
    out.insert(out.end(), t.begin(), t.end());
    out.insert(out.end(), {0, 0xFF, 0x2F, 0});
  }
  return out;
}

// N note-ons of C4 a tick apart, then N note-offs.
std::vector<uint8_t> overlapping(int n) {
  std::vector<uint8_t> t;
  for (int k = 0; k < n; ++k) quantity(t, 1), t.insert(t.end(), {0x90, 60, 100});
  for (int k = 0; k < n; ++k) quantity(t, 1), t.insert(t.end(), {0x80, 60, 64});
  return fileOf({t});
}

// N tracks, each C4 at time 0 for a quarter.
std::vector<uint8_t> manyTracks(int n) {
  std::vector<uint8_t> t = {0, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 64};
  return fileOf(std::vector<std::vector<uint8_t>>(size_t(n), t));
}

// N notes of a tick each, one after another, under the running status.
std::vector<uint8_t> shortNotes(int n) {
  std::vector<uint8_t> t = {0, 0x90, 60, 100};
  for (int k = 0; k < n; ++k) t.insert(t.end(), {1, uint8_t(60 + k % 12), 0, 0, uint8_t(60 + (k + 1) % 12), 100});
  return fileOf({t});
}

void import(benchmark::State& state, const std::vector<uint8_t>& bytes) {
  for (auto _ : state) {
    const midi::ReadResult read = midi::readFile(bytes);
    if (!read.file) {
      benchmark::DoNotOptimize(read.error);
      continue;
    }
    const midi::ImportResult imported = midi::importMidi(*read.file, {});
    if (imported.score) benchmark::DoNotOptimize(compose::compileScore(*imported.score, "bench.mid"));
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["file_MB"] = double(bytes.size()) / 1e6;
  state.counters["peak_rss_MB"] = double(usage.ru_maxrss) / 1024.0;
}

void BM_MidiImportOverlappingNotes(benchmark::State& state) { import(state, overlapping(int(state.range(0)))); }
BENCHMARK(BM_MidiImportOverlappingNotes)->Arg(2000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_MidiImportManyTracks(benchmark::State& state) { import(state, manyTracks(int(state.range(0)))); }
BENCHMARK(BM_MidiImportManyTracks)->Arg(2000)->Arg(65535)->Unit(benchmark::kMillisecond);

// 262,000 notes are nearly the most an import takes; 2.5 million are refused.
void BM_MidiImportShortNotes(benchmark::State& state) { import(state, shortNotes(int(state.range(0)))); }
BENCHMARK(BM_MidiImportShortNotes)->Arg(262000)->Arg(2500000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorsel
