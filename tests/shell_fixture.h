// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// What the shell's tests share: a user at the keyboard who types when the
// text screen shows what they wait for, the screen's rows as text, and
// counts of the processes and descriptors left behind.
#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>

#include <chrono>
#include <deque>
#include <optional>
#include <stdexcept>

#include "desk.h"
#include "machine/command_interpreter.h"
#include "machine/terminal_screen.h"
#include "song/song_file.h"

namespace vorsel::testing {
// Sets an environment variable (or removes it) for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_.c_str(), old_->c_str(), 1);
    else
      unsetenv(name_.c_str());
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

inline std::string row(const Vga& vga, int r) {
  std::string s;
  for (int c = 0; c < Vga::kTextColumns; ++c) s += char(vga.textCell(r, c).character);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

inline int rowsReading(const Vga& vga, const std::string& text) {
  int n = 0;
  for (int r = 0; r < Vga::kTextRows; ++r) n += row(vga, r) == text;
  return n;
}

inline bool screenContains(const Vga& vga, const std::string& text) {
  for (int r = 0; r < Vga::kTextRows; ++r)
    if (row(vga, r).find(text) != std::string::npos) return true;
  return false;
}

inline std::string screenText(const Vga& vga) {
  std::string s;
  for (int r = 0; r < Vga::kTextRows; ++r) s += row(vga, r) + "\n";
  return s;
}

// A user at the keyboard: waits until the screen shows what a step awaits,
// then types the step's keys. Gives up (by throwing, which the shell must
// survive) if the screen never shows it.
struct User {
  struct Step {
    std::function<bool(const Vga&)> awaits;
    std::string keys;
  };
  explicit User(Vga& screen) : vga(screen) {}
  Vga& vga;
  std::deque<Step> steps;
  std::deque<uint8_t> typing;
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);

  void type(const std::string& keys) { steps.push_back({[](const Vga&) { return true; }, keys}); }
  void onRow(const std::string& text, const std::string& keys, int times = 1) {
    steps.push_back({[text, times](const Vga& v) { return rowsReading(v, text) >= times; }, keys});
  }
  // When n command lines (rows that begin with the prompt) are on the screen.
  void onPrompts(int n, const std::string& keys) {
    steps.push_back({[n](const Vga& v) {
                       int prompts = 0;
                       for (int r = 0; r < Vga::kTextRows; ++r) prompts += row(v, r).starts_with("$");
                       return prompts >= n;
                     },
                     keys});
  }
  void onText(const std::string& text, const std::string& keys) {
    steps.push_back({[text](const Vga& v) { return screenContains(v, text); }, keys});
  }
  bool done() const { return steps.empty() && typing.empty(); }

  int readKey() {
    if (typing.empty() && !steps.empty() && steps.front().awaits(vga)) {
      typing.assign(steps.front().keys.begin(), steps.front().keys.end());
      steps.pop_front();
    }
    if (!typing.empty()) {
      const uint8_t k = typing.front();
      typing.pop_front();
      return k;
    }
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("the screen never showed it:\n" + screenText(vga));
    return -1;
  }
  ShellOutcome run(const std::string& shell = "/bin/sh", int directory_fd = -1) {
    return runShellOnTextScreen(vga, [this] { return readKey(); }, shell, directory_fd);
  }
};

inline const std::string kUp("\0H", 2), kLeft("\0K", 2);

// The children of this process that have not been reaped.
inline bool anyChildLeft() {
  int status;
  return !(waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD);
}

inline int openDescriptors() {
  int n = 0;
  DIR* dir = opendir("/proc/self/fd");
  while (dirent* e = readdir(dir)) n += e->d_name[0] != '.';
  closedir(dir);
  return n - 1;  // the directory's own
}

struct ShellFixture : ::testing::Test {
  ScopedEnv prompt{"PS1", "$ "};
  PortBus bus;
  Vga vga{bus};
};

// A song of two channels that plays for a while.
inline std::vector<uint8_t> playingSong(int notes) {
  std::vector<std::vector<int16_t>> rows = {{253, 253}, {8, 8}, {254, 254}, {4, 4}};
  for (int i = 0; i < notes; ++i) rows.push_back({int16_t(65 + i % 7), int16_t(71 - i % 7)});
  rows.push_back({251, 251});
  return buildSongFile(makeSong(rows, 2));
}

}  // namespace vorsel::testing
