// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// All of the program's state, as the original kept it in globals. One object
// per run, so that a test can start the whole program afresh.
//
// Naming: the original's globals, records and their fields keep their names
// exactly as they stand, capitals included (ViewMode, Playing, FileList,
// ScreenSave, SelectedFile); everything added here is camelCase (song,
// screen, files, vuDecayStep). Constants are kCamelCase. The machine and the
// frontends use plain English with units instead (bus_time_us); everywhere
// a function is camelCase unless it gives a value with a unit (now_us), and
// files are snake_case.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "files/files_state.h"
#include "mouse/mouse.h"
#include "machine_face.h"
#include "song/song.h"
#include "ui/screen.h"

namespace vorsel {

constexpr int16_t kViewStaff = 1, kViewVuMeters = 2;

// One meter of the VU view.
struct VuMeter {
  int16_t level = 0;         // the bar covers rows 294 - level to 291
  float nextStepTime = 0.0f; // clock time of the next one-pixel decay step
  int16_t active = 0;        // 1 while the bar decays
};
constexpr int kVuMeterCount = 10;
constexpr int kMaxFiles = 350, kMaxDirectories = 150;
using NameList = std::vector<std::string>;  // 12-character names; entry 0 holds the count

struct Program {
  explicit Program(Machine& machine) : pc(machine) {}
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  Machine& pc;

  int16_t ViewMode = kViewStaff;
  int16_t Playing = 0;
  int16_t FmVolume = 10;
  uint16_t FmBasePort = 0;
  float ScrollX = 50.0f;
  std::string CurrentFileName;
  int16_t menuSelection = 0;

  Song song;
  MouseState mouse;
  std::array<uint8_t, kMouseRoutineBytes> MouseRoutine{};
  ScreenState screen;
  std::vector<VuMeter> VuMeters;  // 1 to 10
  float vuDecayStep = 0.0f;       // seconds per pixel, shared by all meters
  NameList FileList, DirList;     // 0 to 350, 0 to 150
  FilesState files;
};

}  // namespace vorsel
