// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// A machine for driving the file-selection routines one at a time with a
// headless script: events apply at the first poll at or after their time,
// one poll is one millisecond, and a run that is still going when the
// script's time is up ends with ProgramEnded.
#include <filesystem>
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "state/program.h"
#include "state/rounding.h"
#include "files/directory_scan.h"
#include "frontends/headless/script.h"
#include "test_support.h"
#include "ui/font.h"
#include "ui/screen.h"

namespace vorsel::testing {

// The graphics screen set, the mouse reset and the name tables allocated,
// as start-up leaves them.
struct FilesMachine {
  explicit FilesMachine(MachineConfig config = {}) : pc(config, host), p(pc) {
    host.pc = &pc;
    host.end_us = 20'000'000;
    pc.setCardObserver(&recorder);
    p.FmBasePort = config.card_base;
    p.FileList.assign(kMaxFiles + 1, std::string(12, ' '));
    p.DirList.assign(kMaxDirectories + 1, std::string(12, ' '));
    p.screen.ScreenSave.assign(kScreenSaveWords, 0);
    p.screen.GlyphTable.assign(kGlyphTableBytes, 0);
    setGraphicsScreen(p);
    resetMouse(p);
    setMouseLimits(p, 0, 0, 630, 478);
    decodeFont(p);
    showPointer(p);
    setTextColour(p, 15);
  }

  // Moves the machine's DOS current directory, as the dialog would; the
  // process's own never moves.
  void enter(const std::filesystem::path& dir) { ASSERT_EQ(pc.dos().changeDirectory(dir.string()), dos::kOk); }
  std::string dosDirectory() { return pc.hostFiles().currentHostDirectory(); }

  // Event times count from now; the run ends at the script's end plus margin.
  void script(const std::string& text, double margin_s = 0.5) {
    std::vector<ScriptEvent> events;
    std::string error;
    ASSERT_TRUE(parseScript(text, events, error)) << error;
    const uint64_t now = host.now_us();
    for (ScriptEvent& e : events) e.time_us += now;
    const uint64_t last_us = events.empty() ? now : events.back().time_us;
    host.script.replace(std::move(events));
    host.actions.clear();
    host.end_us = last_us + uint64_t(margin_s * 1e6);
  }
  void at(double seconds_from_now, std::function<void()> action) {
    host.actions.emplace_back(host.now_us() + uint64_t(seconds_from_now * 1e6), std::move(action));
  }

  // Runs f until it returns or the script's time is up; false when time ran out.
  template <typename F>
  bool run(F f) {
    try {
      f();
      return true;
    } catch (const ProgramEnded&) {
      return false;
    }
  }

  // The characters of a grid row as the screen shows them, read back by
  // matching each cell against the 8x16 font in the given colour. A cell's
  // leftmost pixel column is not compared: the directory list's frame runs
  // through it.
  std::string gridText(int row, int column, int length, uint8_t colour = 15) {
    std::string s;
    for (int c = column; c < column + length; ++c) s += gridCharacter(row, c, colour);
    return s;
  }
  char gridCharacter(int row, int column, uint8_t colour) {
    const int x0 = 8 * (column - 1), y0 = 16 * (row - 1);
    for (int ch = 0; ch < 256; ++ch) {
      bool same = true;
      for (int y = 0; y < 16 && same; ++y)
        for (int x = 1; x < 8 && same; ++x) {
          bool on = (kFont8x16[ch][y] >> (7 - x)) & 1;
          same = pc.vga().pixel(x0 + x, y0 + y) == (on ? colour : 0);
        }
      if (same) return ch == 0 ? ' ' : char(ch);
    }
    return '?';
  }

  SteppedHost host;
  EventRecorder recorder;
  VirtualPc pc;
  Program p;
};

inline std::string entry(const std::string& name) {
  std::string e = name;
  e.resize(12, ' ');
  return e;
}

}  // namespace vorsel::testing
