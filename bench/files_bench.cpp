// SPDX-License-Identifier: LGPL-2.1-or-later
// File selection: scanning a large directory and redrawing the dialog.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "state/program.h"
#include "files/directory_scan.h"
#include "files/open_dialog.h"
#include "ui/font.h"
#include "ui/screen.h"
#include "tests/stepped_host.h"

namespace vorsel {
namespace {

using testing::SteppedHost;

// Times the scan of a directory of 10,000 entries and the redraw of the dialog that shows the
// result. BigDirectory fills a temporary directory and makes it the current one, while
// DialogMachine supplies a Program set up by hand. scanDirectory() leaves its counts in p.files,
// and the redraw case scans once, untimed, before it draws. The directory has to be current before
// the first scan, so each case declares it ahead of the machine.
struct DialogMachine {
  DialogMachine() : pc(MachineConfig{}, host), p(pc) {
    host.pc = &pc;
    p.FileList.assign(kMaxFiles + 1, std::string(12, ' '));
    p.DirList.assign(kMaxDirectories + 1, std::string(12, ' '));
    p.screen.GlyphTable.assign(kGlyphTableBytes, 0);
    setGraphicsScreen(p);
    resetMouse(p);
    showPointer(p);
    p.files.ExtFilter = "VSL";
  }
  SteppedHost host;
  VirtualPc pc;
  Program p;
};

// 10,000 entries: long-named songs that need aliases, short ones, other
// files and directories. The process works in it while the object lives.
class BigDirectory {
 public:
  BigDirectory() {
    char pattern[] = "/tmp/vorsel-bench-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so the pattern is a writable array and not a
    // literal.
    path_ = mkdtemp(pattern);
    previous_ = std::filesystem::current_path();
    for (int i = 0; i < 4000; ++i) std::ofstream(path_ / ("A Long Song Name " + std::to_string(i) + ".vsl"));
    for (int i = 0; i < 3000; ++i) std::ofstream(path_ / ("S" + std::to_string(i) + ".VSL"));
    for (int i = 0; i < 2000; ++i) std::ofstream(path_ / ("notes" + std::to_string(i) + ".txt"));
    for (int i = 0; i < 1000; ++i) std::filesystem::create_directory(path_ / ("Directory " + std::to_string(i)));
    std::filesystem::current_path(path_);
  }
  ~BigDirectory() {
    // Step out before deleting, so the process isn't left in a directory that is gone.
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(path_);
  }

 private:
  std::filesystem::path path_, previous_;
};

void BM_ScanDirectoryOf10000Entries(benchmark::State& state) {
  BigDirectory dir;
  DialogMachine m;
  // One machine serves all iterations, so what a scan stores in it is there for the next.
  for (auto _ : state) scanDirectory(m.p);
  state.counters["files"] = m.p.files.FileCount;
  state.counters["dirs"] = m.p.files.DirCount;
}
BENCHMARK(BM_ScanDirectoryOf10000Entries)->Unit(benchmark::kMillisecond);

// The first scan of a session: no aliases known yet.
void BM_FirstScanDirectoryOf10000Entries(benchmark::State& state) {
  BigDirectory dir;
  for (auto _ : state) {
    state.PauseTiming();
    // Built new for each iteration, with the timer stopped to keep its set-up out of the figure.
    auto m = std::make_unique<DialogMachine>();
    state.ResumeTiming();
    scanDirectory(m->p);
  }
}
BENCHMARK(BM_FirstScanDirectoryOf10000Entries)->Unit(benchmark::kMillisecond);

void BM_DialogRedraw(benchmark::State& state) {
  BigDirectory dir;
  DialogMachine m;
  scanDirectory(m.p);
  m.p.files.SelectedFile = 5;
  for (auto _ : state) drawOpenDialog(m.p);
}
BENCHMARK(BM_DialogRedraw)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vorsel
