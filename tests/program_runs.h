// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The built programs run as a user runs them: a child process in the
// current directory, its exit status and what it said on stderr.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace vorsel::testing {

// The player (VORSEL_BINARY, set by the build for every test) and the
// score compiler built beside it; empty when the variable is not set.
inline std::string playerBinary() {
  const char* given = std::getenv("VORSEL_BINARY");
  return given ? std::filesystem::absolute(given).string() : "";
}
inline std::string composeBinary() {
  const std::string player = playerBinary();
  return player.empty() ? "" : (std::filesystem::path(player).parent_path() / "vorsel-compose").string();
}

struct ProgramResult {
  int status = -1;      // the exit status, or 128 + the signal that ended it
  std::string stderr_text;
};

// Runs args[0] with the rest as its arguments; before_exec runs in the child
// (a resource limit, a signal disposition). stdout is discarded.
inline ProgramResult runProgram(const std::vector<std::string>& args,
                                const std::function<void()>& before_exec = nullptr) {
  char pattern[] = "/tmp/vorsel-stderr-XXXXXX";
  const int err_fd = mkstemp(pattern);
  ProgramResult result;
  if (err_fd < 0) return result;
  const pid_t child = fork();
  if (child == 0) {
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 1);
    dup2(err_fd, 2);
    if (before_exec) before_exec();
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (child > 0 && waitpid(child, &status, 0) == child)
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  close(err_fd);
  std::ifstream in(pattern, std::ios::binary);
  result.stderr_text.assign(std::istreambuf_iterator<char>(in), {});
  unlink(pattern);
  return result;
}

}  // namespace vorsel::testing
