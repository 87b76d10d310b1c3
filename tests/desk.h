// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// A machine started as the program starts it, for driving the interface one
// routine at a time: its mouse follows a list of steps, one per input poll
// (a mouse poll or a key read), and a hook sees every poll.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <vector>

#include "state/program.h"
#include "test_support.h"
#include "ui/draw.h"
#include "ui/font.h"
#include "ui/menus.h"
#include "app/start_up.h"

namespace vorsel::testing {

// Counts the palette's port accesses on their way to the VGA.
struct DacSpy : PortDevice {
  explicit DacSpy(Vga& vga) : vga(vga) {}
  uint8_t readPort(uint16_t port) override { return vga.readPort(port); }
  void writePort(uint16_t port, uint8_t value) override {
    if (port == Vga::kDacWriteIndexPort) ++entryWrites;
    if (port == Vga::kDacReadIndexPort) ++entryReads;
    vga.writePort(port, value);
  }
  Vga& vga;
  int entryWrites = 0, entryReads = 0;
};

using Screen = std::vector<uint8_t>;

struct Desk {
  explicit Desk(MachineConfig config = {}) : pc(config, host), p(pc) {
    host.pc = &pc;
    pc.setCardObserver(&recorder);
    clearScreen(p);
    setGraphicsScreen(p);
    startUp(p);
  }
  ~Desk() { pc.bus().detach(spy); }

  void hold(int16_t x, int16_t y, int polls = 1) {
    for (int i = 0; i < polls; ++i) host.steps.push_back({x, y, true});
  }
  void release(int16_t x, int16_t y) { host.steps.push_back({x, y, false}); }
  // What the main loop saw when it called trackMenus.
  void pressedAt(int16_t x, int16_t y) { p.mouse = {x, y, -1, 0}; }

  void spyOnPalette() {
    pc.bus().detach(pc.vga());
    pc.bus().attach(Vga::kDacReadIndexPort, Vga::kDacDataPort, spy);
  }

  Screen screen() const {
    const Vga& vga = const_cast<VirtualPc&>(pc).vga();
    return {vga.pixels(), vga.pixels() + Vga::kWidth * Vga::kHeight};
  }
  // The menu item whose palette entry is lit: 0 for none, -2 for several.
  int litItem() {
    int lit = 0;
    for (int n = 1; n <= 4; ++n) {
      const Vga::Rgb6& e = pc.vga().dac()[size_t(n)];
      if (e == Vga::Rgb6{58, 0, 58}) lit = lit == 0 ? n : -2;
      else if (!(e == Vga::Rgb6{35, 0, 35})) return -3;
    }
    return lit;
  }

  SteppedHost host;
  EventRecorder recorder;
  VirtualPc pc;
  Program p;
  DacSpy spy{pc.vga()};
};

// The pixels drawText sets for a text, drawn alone on a cleared screen.
inline std::vector<std::pair<int, int>> textPixels(Program& like, const std::string& text, int16_t x, int16_t y,
                                                   int16_t stepX, int16_t stepY) {
  TestMachine scratch;
  setGraphicsScreen(scratch.program);
  scratch.program.screen.GlyphTable = like.screen.GlyphTable;
  drawText(scratch.program, text, x, y, stepX, stepY, 15);
  std::vector<std::pair<int, int>> set;
  for (int py = 0; py < Vga::kHeight; ++py)
    for (int px = 0; px < Vga::kWidth; ++px)
      if (scratch.pc.vga().pixel(px, py) != 0) set.push_back({px, py});
  return set;
}

inline void paint(Screen& s, int x1, int y1, int x2, int y2, uint8_t colour) {
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) s[size_t(y * Vga::kWidth + x)] = colour;
}
inline void outline(Screen& s, int x1, int y1, int x2, int y2, uint8_t colour) {
  paint(s, x1, y1, x2, y1, colour);
  paint(s, x1, y2, x2, y2, colour);
  paint(s, x1, y1, x1, y2, colour);
  paint(s, x2, y1, x2, y2, colour);
}
inline void paintText(Screen& s, Program& like, const std::string& text, int16_t x, int16_t y, int16_t stepX,
                      int16_t stepY, uint8_t colour) {
  for (auto [px, py] : textPixels(like, text, x, y, stepX, stepY)) s[size_t(py * Vga::kWidth + px)] = colour;
}
// The area a border-bounded fill covers: 4-connected, up to the border.
inline void floodModel(Screen& s, int x, int y, uint8_t colour, uint8_t border) {
  std::vector<std::pair<int, int>> todo = {{x, y}};
  std::vector<bool> seen(s.size());
  while (!todo.empty()) {
    auto [px, py] = todo.back();
    todo.pop_back();
    if (px < 0 || py < 0 || px >= Vga::kWidth || py >= Vga::kHeight) continue;
    size_t i = size_t(py * Vga::kWidth + px);
    if (seen[i] || s[i] == border) continue;
    seen[i] = true;
    s[i] = colour;
    todo.insert(todo.end(), {{px + 1, py}, {px - 1, py}, {px, py + 1}, {px, py - 1}});
  }
}
inline uint8_t at(const Screen& s, int x, int y) { return s[size_t(y * Vga::kWidth + x)]; }

// The positions where two screens differ, for a readable failure.
inline std::string firstDifferences(const Screen& got, const Screen& want, int limit = 5) {
  std::string out;
  for (size_t i = 0; i < got.size() && limit > 0; ++i)
    if (got[i] != want[i]) {
      out += "(" + std::to_string(i % Vga::kWidth) + "," + std::to_string(i / Vga::kWidth) + ") got " +
             std::to_string(got[i]) + " want " + std::to_string(want[i]) + "; ";
      --limit;
    }
  return out;
}

}  // namespace vorsel::testing
