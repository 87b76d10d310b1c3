// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The monkey: random input, seeded and reproducible, given to the whole
// program headless while it runs. It presses, drags and releases anywhere,
// types keys, opens every menu, box and the open-file dialog over a
// temporary tree of songs, and after every pass checks the program's
// invariants.
//
// It plays from the pass observer, so it can see the program and keep clear
// of three things that are not faults: "Exit" (the run would end), "DOS
// Shell" (a real process, which would also make the run depend on real time)
// and climbing out of the tree with ".." (the dialog would wander the real
// file system, where a directory may vanish and be refused). What it plays is
// written down as a script, which the binary replays exactly.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "state/program.h"
#include "machine/virtual_pc.h"

namespace vorsel::testing {

// splitmix64: the same numbers on every machine and library.
class MonkeyRandom {
 public:
  explicit MonkeyRandom(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  int below(int n) { return int(next() % uint64_t(n)); }
  int between(int lo, int hi) { return lo + below(hi - lo + 1); }
  bool chance(int percent) { return below(100) < percent; }

 private:
  uint64_t state_;
};

// A temporary tree of songs that is the current directory while it lives:
// the bundled songs, long and odd names, files that are not songs,
// subdirectories (one with forty songs, so the file grid scrolls), an empty
// one and a directory named like a song. The tree sits one level below a
// directory of its own, so a step past its top still lands in ours.
class MonkeyTree {
 public:
  explicit MonkeyTree(const std::filesystem::path& songs_dir);
  ~MonkeyTree();
  const std::string& root() const { return root_; }
  const std::string& guard() const { return guard_; }
  // Keeps the tree on disk (for a failure to be replayed).
  void keep() { keep_ = true; }

 private:
  std::string guard_, root_;
  std::filesystem::path previous_;
  bool keep_ = false;
};

class Monkey {
 public:
  Monkey(uint64_t seed, const MonkeyTree& tree) : random_(seed), tree_(tree) {}

  // The pass observer: checks the invariants, then plays the next input.
  void onPass(Program& p, VirtualPc& pc);

  uint64_t passes() const { return passes_; }
  const std::vector<std::string>& violations() const { return violations_; }
  const std::string& script() const { return script_; }
  // How often each kind of gesture was started, for the report.
  std::string gestureCounts() const;

 private:
  VirtualPc* pc_ = nullptr;  // the machine of the pass being judged
  struct Step {
    int wait_passes;    // passes after the step before
    bool is_key;
    int x = 0, y = 0;   // mouse
    bool left = false;  // mouse
    std::vector<uint8_t> keys;
  };
  enum Gesture { kClick, kDrag, kMenu, kTransport, kVuControls, kKey, kDialog, kIdle, kGestureCount };

  void check(Program& p);
  void violation(Program& p, const std::string& what);
  void plan(Program& p);
  void play(Program& p, Step step);
  void addMouse(int wait, int x, int y, bool left) { steps_.push_back({wait, false, x, y, left, {}}); }
  void addKey(int wait, std::vector<uint8_t> keys) { steps_.push_back({wait, true, 0, 0, false, std::move(keys)}); }
  void addClick(int x, int y, int hold);
  void addRandomKey();
  void planMenu(Program& p);
  void planDialog();

  // The guards: where a release or a press would do something the monkey
  // must not do, and where the current directory is.
  bool releaseIsSafe(Program& p, int x, int y);
  bool pressIsSafe(Program& p, int x, int y);
  bool keyIsSafe(Program& p, const std::vector<uint8_t>& keys);
  bool atTopOfTree();

  MonkeyRandom random_;
  const MonkeyTree& tree_;
  std::vector<Step> steps_;
  size_t next_step_ = 0;
  int wait_ = 0;
  bool left_down_ = false;
  int x_ = 0, y_ = 0;
  uint64_t passes_ = 0;
  std::vector<std::string> violations_;
  std::string script_;
  uint64_t gestures_[kGestureCount] = {};
  uint64_t relocated_ = 0;
  // What the run reached, for the report.
  std::set<std::string> directories_, songs_;
  uint64_t menu_passes_[4] = {}, dialog_passes_ = 0, playing_passes_ = 0;
};

}  // namespace vorsel::testing
