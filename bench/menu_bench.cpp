// SPDX-License-Identifier: LGPL-2.1-or-later
// Opening and closing a pull-down menu: one block save, the box and its
// items, one block restore.
#include <benchmark/benchmark.h>

#include "state/program.h"
#include "ui/font.h"
#include "ui/menus.h"
#include "tests/stepped_host.h"
#include "app/start_up.h"
#include "app/main_loop.h"

namespace vorsel {
namespace {

using testing::SteppedHost;

// Times pull-down menus on a fully built screen, with no main loop running. The machine's
// constructor runs the program's start-up and screen drawing once; each case then calls the menu
// functions directly on that Program. Opening and closing are paired within an iteration, so the
// next one begins with the menu closed again.
struct MenuBenchMachine {
  MenuBenchMachine() : pc(MachineConfig{}, host), program(pc) {
    host.pc = &pc;
    clearScreen(program);
    setGraphicsScreen(program);
    startUp(program);
    buildScreen(program);
  }
  SteppedHost host;
  VirtualPc pc;
  Program program;
};

void BM_OpenAndCloseMenu(benchmark::State& state) {
  MenuBenchMachine m;
  const Menu menu = Menu(state.range(0));
  for (auto _ : state) {
    openMenu(m.program, menu);
    closeMenu(m.program, menu);
  }
  state.SetLabel(menu == Menu::File ? "FILE" : menu == Menu::Display ? "DISPLAY" : "HELP");
}
BENCHMARK(BM_OpenAndCloseMenu)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

void BM_HighlightMenuItem(benchmark::State& state) {
  MenuBenchMachine m;
  int16_t item = 1;
  for (auto _ : state) {
    if (!isMenuItemLit(m.program, item)) highlightMenuItem(m.program, item);
    // Runs 1, 2, 3, 4 and back to 1, since 4 % 4 + 1 = 1.
    item = int16_t(item % 4 + 1);
  }
}
BENCHMARK(BM_HighlightMenuItem);

}  // namespace
}  // namespace vorsel
