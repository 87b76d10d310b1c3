// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// Songs given channel by channel, on a started machine driven one tick at a
// time, or played headless from the command line with a script.
#include <algorithm>
#include <cmath>
#include <fstream>

#include "state/program.h"
#include "test_support.h"
#include "ui/screen.h"
#include "song/loader.h"
#include "song/song_file.h"
#include "app/start_up.h"

namespace vorsel::testing {

// columns[c][k] is entry k of channel c + 1.
inline SongFile songOfColumns(const std::vector<std::vector<int16_t>>& columns) {
  size_t rows = 0;
  for (const auto& c : columns) rows = std::max(rows, c.size());
  std::vector<std::vector<int16_t>> by_row(rows, std::vector<int16_t>(columns.size(), 0));
  for (size_t c = 0; c < columns.size(); ++c)
    for (size_t k = 0; k < columns[c].size(); ++k) by_row[k][c] = columns[c][k];
  return makeSong(by_row, int(columns.size()));
}

// A machine after start-up with a song loaded. The clock stands still until
// a test moves it: one pass is one millisecond.
struct Player {
  Player(int16_t viewMode, const SongFile& song, const MachineConfig& config = {}) : m(config) {
    start(viewMode, song);
  }
  // The card's output going to audio, not to a Synth.
  Player(int16_t viewMode, const SongFile& song, const MachineConfig& config, AudioSink& audio) : m(config, audio) {
    start(viewMode, song);
  }
  Player(const std::vector<std::vector<int16_t>>& columns, int16_t viewMode)
      : Player(viewMode, songOfColumns(columns)) {}

  void advanceMs(uint64_t ms) { m.host.passes += ms; }
  // The card events from index first on.
  std::vector<CardEvent> eventsFrom(size_t first) const {
    return {m.recorder.events.begin() + long(first), m.recorder.events.end()};
  }
  uint8_t pixel(int x, int y) { return m.pc.vga().pixel(x, y); }

  TempDir dir;
  TestMachine m;
  Program& p = m.program;

 private:
  void start(int16_t viewMode, const SongFile& song) {
    setGraphicsScreen(p);
    startUp(p);
    dir.write("SONG.VSL", buildSongFile(song));
    EXPECT_GT(loadSong(p, "SONG.VSL"), 0);
    p.ViewMode = viewMode;
  }
};

// The same song played headless from the command line (so in the VU view,
// playing from the first pass), with a script of clicks.
struct HeadlessPlay {
  HeadlessPlay(const std::vector<std::vector<int16_t>>& columns, double seconds, const std::string& script,
               const std::string& wav = "") {
    dir.write("SONG.VSL", buildSongFile(songOfColumns(columns)));
    run.options.seconds = seconds;
    run.options.command_tail = "song.vsl";
    if (!wav.empty()) run.options.audio_path = (dir.path() / wav).string();
    run.script = script;
    run.go();
  }
  // Times, in seconds, of the FM writes of value to reg (any value when -1).
  std::vector<double> when(uint8_t reg, int value = -1) const {
    std::vector<double> out;
    for (const CardEvent& e : run.recorder.events)
      if (e.device == CardDevice::Fm && e.reg == reg && (value < 0 || e.value == value))
        out.push_back(double(e.time_us) / 1e6);
    return out;
  }
  // Lengths of the held notes of FM channel q: from each key-on to the next
  // key-off of that channel.
  std::vector<double> heldLengths(int q) const {
    std::vector<double> out;
    double on = -1;
    for (const CardEvent& e : run.recorder.events) {
      if (e.device != CardDevice::Fm || e.reg != 0xB0 + q) continue;
      const double t = double(e.time_us) / 1e6;
      if (e.value & 0x20) {
        on = t;
      } else if (on >= 0) {
        out.push_back(t - on);
        on = -1;
      }
    }
    return out;
  }
  // The silences of FM channel q that a rest makes: from a key-off to the
  // next key-off with no key-on between, as (start, length).
  std::vector<std::pair<double, double>> silentSpans(int q) const {
    std::vector<std::pair<double, double>> out;
    double off = -1;
    for (const CardEvent& e : run.recorder.events) {
      if (e.device != CardDevice::Fm || e.reg != 0xB0 + q) continue;
      const double t = double(e.time_us) / 1e6;
      if (e.value & 0x20) {
        off = -1;
      } else {
        if (off >= 0) out.emplace_back(off, t - off);
        off = t;
      }
    }
    return out;
  }
  TempDir dir;
  ProgramRun run;
};

inline size_t countBetween(const std::vector<double>& times, double from, double to) {
  return size_t(std::count_if(times.begin(), times.end(), [&](double t) { return t >= from && t < to; }));
}

// The left channel of a 16-bit stereo WAV, as written by the headless runner.
inline std::vector<double> readWavLeft(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  std::vector<double> left;
  for (size_t i = 44; i + 3 < bytes.size(); i += 4) left.push_back(double(int16_t(bytes[i] | bytes[i + 1] << 8)));
  return left;
}

}  // namespace vorsel::testing
