// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// Helpers for running the whole program headless, in-process, and for
// building small song files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "state/program.h"
#include "frontends/headless/headless_runner.h"
#include "machine/virtual_pc.h"
#include "song/song.h"
#include "song/song_file.h"
#include "stepped_host.h"

namespace vorsel::testing {

// Every card event of a run, in order.
struct EventRecorder : CardEventObserver {
  std::vector<CardEvent> events;
  void onCardEvent(const CardEvent& e) override { events.push_back(e); }
  std::vector<CardEvent> fm() const {
    std::vector<CardEvent> out;
    for (const CardEvent& e : events)
      if (e.device == CardDevice::Fm) out.push_back(e);
    return out;
  }
};

// The files of songs/ with this extension (".VSL", ".vsc"), sorted: what the
// program ships, however many songs it ships.
inline std::vector<std::filesystem::path> bundledFiles(const std::string& extension) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(VORSEL_SOURCE_DIR) / "songs"))
    if (entry.path().extension() == extension) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// A fresh temporary directory that is also the process's current directory
// while the object lives.
class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/vorsel-test-XXXXXX";
    path_ = mkdtemp(pattern);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~TempDir() {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(path_);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::filesystem::path p = path_ / name;
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return p;
  }
  std::filesystem::path writeText(const std::string& name, const std::string& text) const {
    std::filesystem::path p = path_ / name;
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }

 private:
  std::filesystem::path path_, previous_;
};

// A run of the program: options, a script and what the card saw.
struct ProgramRun {
  Options options;
  std::string script;
  EventRecorder recorder;
  std::unique_ptr<HeadlessSession> session;
  int status = -1;

  explicit ProgramRun(double seconds = 0.5) {
    options.headless = true;
    options.seconds = seconds;
  }
  int go() {
    std::vector<ScriptEvent> events;
    std::string error;
    EXPECT_TRUE(parseScript(script, events, error)) << error;
    session = std::make_unique<HeadlessSession>(options, std::move(events));
    session->addCardObserver(recorder);
    status = session->run();
    return status;
  }
  VirtualPc& pc() { return session->pc(); }
  std::string textRow(int row) {
    std::string s;
    for (int c = 0; c < Vga::kTextColumns; ++c) s += char(pc().vga().textCell(row, c).character);
    return s;
  }
};

// A song with C channels of simple instruments; rows are given channel by
// channel: rows[k][c] is entry k of channel c + 1.
inline SongFile makeSong(const std::vector<std::vector<int16_t>>& rows, int channels, float version = 1.11f) {
  SongFile f;
  f.version = version;
  f.channelCount = int16_t(channels);
  for (int c = 0; c < channels; ++c)
    f.instruments.push_back({int16_t(0x01 + c), int16_t(0x10 + c), int16_t(0xF0 + c), int16_t(0x70 + c),
                             int16_t(0x21 + c), int16_t(0x30 + c), int16_t(0xE0 + c), int16_t(0x60 + c)});
  f.notesPerChannel = int16_t(rows.size());
  f.enabled.assign(size_t(channels), 1);
  for (const auto& row : rows)
    for (int c = 0; c < channels; ++c) {
      int16_t v = c < int(row.size()) ? row[size_t(c)] : 0;
      f.noteBytes.push_back(uint8_t(v & 0xFF));
      f.noteBytes.push_back(uint8_t((uint16_t(v) >> 8) & 0xFF));
    }
  // Room for the stream's (C + 1) * N entries is more than the rows fill.
  return f;
}

}  // namespace vorsel::testing

namespace vorsel::testing {

// A stepped machine whose card events are recorded.
struct TestMachine : SteppedMachine {
  explicit TestMachine(MachineConfig config = {}) : SteppedMachine(config) { pc.setCardObserver(&recorder); }
  TestMachine(MachineConfig config, AudioSink& audio) : SteppedMachine(config, audio) {
    pc.setCardObserver(&recorder);
  }
  EventRecorder recorder;
};

}  // namespace vorsel::testing
