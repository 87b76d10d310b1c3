// SPDX-License-Identifier: LGPL-2.1-or-later
// The command shell: the terminal emulator's cost per pass that brings
// output, a command's echo back from a real shell, and starting and leaving
// a shell.
#include <benchmark/benchmark.h>

#include <deque>
#include <string>

#include "machine/command_interpreter.h"
#include "machine/terminal_screen.h"
#include "machine/vga.h"

namespace vorsel {
namespace {

std::string colouredScreenful() {
  std::string s;
  for (int r = 0; r < TerminalScreen::kRows; ++r) {
    s += "\r\n";
    for (int c = 0; c < TerminalScreen::kColumns / 8; ++c) s += "\x1b[3" + std::to_string(c % 8) + "mabcdefgh";
  }
  return s;
}

void BM_TerminalScreenfulOfColouredOutput(benchmark::State& state) {
  PortBus bus;
  Vga vga(bus);
  TerminalScreen terminal(vga);
  const std::string screenful = colouredScreenful();
  for (auto _ : state) {
    terminal.write(screenful);
    terminal.drawOn(vga);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(screenful.size()));
}
BENCHMARK(BM_TerminalScreenfulOfColouredOutput);

bool rowReads(const Vga& vga, int row, const std::string& text) {
  for (int c = 0; c < Vga::kTextColumns; ++c) {
    const char want = c < int(text.size()) ? text[size_t(c)] : ' ';
    if (vga.textCell(row, c).character != uint8_t(want)) return false;
  }
  return true;
}

bool atPrompt(const Vga& vga) {
  return vga.textCursorColumn() == 2 && rowReads(vga, vga.textCursorRow(), "$");
}

// One iteration: a shell session of 20 commands, each "echo N" typed at the
// prompt and waited for until its answer is on the screen, then exit.
void BM_ShellEchoRoundTrips(benchmark::State& state) {
  constexpr int kEchoes = 20;
  setenv("PS1", "$ ", 1);
  PortBus bus;
  Vga vga(bus);
  int n = 0;  // numbers stay unique across sessions, so an old answer never counts
  for (auto _ : state) {
    vga.clearText();  // as the program leaves it before each shell
    int typed = 0;
    std::string answer;
    std::deque<uint8_t> typing;
    auto read_key = [&]() -> int {
      if (typing.empty()) {
        if (!answer.empty()) {
          bool shown = false;
          for (int r = 0; r < Vga::kTextRows && !shown; ++r) shown = rowReads(vga, r, answer);
          if (!shown) return -1;
          answer.clear();
        }
        if (!atPrompt(vga)) return -1;
        std::string line = "exit\r";
        if (typed < kEchoes) {
          ++typed;
          answer = std::to_string(++n);
          line = "echo " + answer + "\r";
        }
        typing.assign(line.begin(), line.end());
      }
      const uint8_t k = typing.front();
      typing.pop_front();
      return k;
    };
    runShellOnTextScreen(vga, read_key, "/bin/sh");
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kEchoes);
}
BENCHMARK(BM_ShellEchoRoundTrips)->Unit(benchmark::kMillisecond)->UseRealTime();

// One iteration: a shell started, EXIT typed, the shell hung up and reaped.
void BM_ShellStartAndExit(benchmark::State& state) {
  PortBus bus;
  Vga vga(bus);
  for (auto _ : state) {
    const std::string keys = "EXIT\r";
    size_t next = 0;
    runShellOnTextScreen(vga, [&] { return next < keys.size() ? int(uint8_t(keys[next++])) : -1; }, "/bin/sh");
  }
}
BENCHMARK(BM_ShellStartAndExit)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vorsel
