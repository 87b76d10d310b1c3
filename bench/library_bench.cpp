// SPDX-License-Identifier: LGPL-2.1-or-later
// libvorsel through its C API: rendering against the headless run of the
// same 60 s (BM_HeadlessDemoWithWav), and seeks in the longest bundled song
// played on for ten minutes, each seek timed on its own.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>
#include <vector>

#include "frontends/library/vorsel.h"
#include "tests/demo_song.h"

namespace vorsel {
namespace {

vorsel_song* openImage(const std::vector<uint8_t>& image, int core, int loops) {
  vorsel_options o;
  vorsel_options_init(&o);
  o.core = core;
  o.loops = loops;
  return vorsel_open_memory(image.data(), image.size(), "SONG.VSL", &o, nullptr, nullptr, 0);
}

// 60 s of the demo song in 4096-frame calls, from the open on.
void BM_LibraryRenderDemo(benchmark::State& state) {
  const std::vector<uint8_t> image = demoSongImage();
  std::vector<int16_t> buffer(2 * 4096);
  constexpr size_t kFrames = 60 * 44100;
  for (auto _ : state) {
    vorsel_song* song = openImage(image, int(state.range(0)), 0);
    for (size_t done = 0; done < kFrames;)
      done += vorsel_render_int16(song, buffer.data(), std::min<size_t>(4096, kFrames - done));
    benchmark::DoNotOptimize(buffer.data());
    vorsel_close(song);
  }
  state.SetLabel(vorsel_core_name(int(state.range(0))));
}
BENCHMARK(BM_LibraryRenderDemo)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

std::vector<uint8_t> readSong(const char* name) {
  std::ifstream in(std::string(VORSEL_SOURCE_DIR) + "/songs/" + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The longest bundled song looping for ten minutes, rendered once straight;
// then seeks to random points, each followed by a render of 4096 frames as
// a player's next buffer. Counters: the median and worst seek.
void BM_LibrarySeekTenMinutes(benchmark::State& state) {
  const std::vector<uint8_t> image = readSong("CANON.VSL");
  constexpr size_t kFrames = 600 * 44100;
  vorsel_song* song = openImage(image, int(state.range(0)), 0);
  std::vector<int16_t> buffer(2 * 4096);
  for (size_t done = 0; done < kFrames;) done += vorsel_render_int16(song, buffer.data(), 4096);
  std::mt19937 random(1);
  std::vector<double> ms;
  for (auto _ : state) {
    const int64_t to = int64_t(random() % kFrames);
    const auto start = std::chrono::steady_clock::now();
    vorsel_seek(song, to);
    vorsel_render_int16(song, buffer.data(), 4096);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  vorsel_close(song);
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["worst_ms"] = ms.back();
  state.SetLabel(vorsel_core_name(int(state.range(0))));
}
BENCHMARK(BM_LibrarySeekTenMinutes)->DenseRange(0, 2)->Iterations(200)->Unit(benchmark::kMillisecond);

// A seek straight after the open, before anything was rendered: it renders
// from the start to its frame (no snapshot is there yet). Counters: the
// open's part (the program run ahead for the lengths) and the seek's.
void BM_LibraryFirstSeekAfterOpen(benchmark::State& state) {
  const std::vector<uint8_t> image = readSong("CANON.VSL");
  const int64_t to = int64_t(state.range(1)) * 44100;
  double open_ms = 0, seek_ms = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    vorsel_song* song = openImage(image, int(state.range(0)), 0);
    const auto opened = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(vorsel_seek(song, to));
    seek_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - opened).count();
    open_ms += std::chrono::duration<double, std::milli>(opened - start).count();
    vorsel_close(song);
  }
  state.counters["open_ms"] = open_ms / double(state.iterations());
  state.counters["seek_ms"] = seek_ms / double(state.iterations());
  state.SetLabel(vorsel_core_name(int(state.range(0))));
}
BENCHMARK(BM_LibraryFirstSeekAfterOpen)->Args({0, 60})->Args({1, 60})->Args({2, 60})->Unit(benchmark::kMillisecond);

// Ten minutes of CANON prepared for seeks in the library's thread right
// after the open (vorsel_prepare_seeks), nothing rendered: the wall time
// until it is done (prepared_ms), then seeks to random points, each with
// the next 4096 frames, as in BM_LibrarySeekTenMinutes.
void BM_LibraryPreparedSeekTenMinutes(benchmark::State& state) {
  const std::vector<uint8_t> image = readSong("CANON.VSL");
  constexpr int64_t kFrames = 600 * 44100;
  const auto start = std::chrono::steady_clock::now();
  vorsel_song* song = openImage(image, int(state.range(0)), 0);
  vorsel_prepare_seeks(song, 600);
  while (vorsel_get_prepared_frames(song) < kFrames) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const double prepared_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::vector<int16_t> buffer(2 * 4096);
  std::mt19937 random(1);
  std::vector<double> ms;
  for (auto _ : state) {
    const int64_t to = int64_t(random() % kFrames);
    const auto seek_start = std::chrono::steady_clock::now();
    vorsel_seek(song, to);
    vorsel_render_int16(song, buffer.data(), 4096);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - seek_start).count());
  }
  vorsel_close(song);
  std::sort(ms.begin(), ms.end());
  state.counters["prepared_ms"] = prepared_ms;
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["worst_ms"] = ms.back();
  state.SetLabel(vorsel_core_name(int(state.range(0))));
}
BENCHMARK(BM_LibraryPreparedSeekTenMinutes)->DenseRange(0, 2)->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorsel
