// SPDX-License-Identifier: LGPL-2.1-or-later
// startWindow in `vorsel`: the window's executable takes over the process.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "frontends/window_start.h"

namespace vorsel {
namespace {

std::string ownDirectory() {
  std::vector<char> path(4096);
  const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (n <= 0) return "";
  const std::string own(path.data(), size_t(n));
  return own.substr(0, own.rfind('/'));
}

}  // namespace

// Beside vorsel in a build tree; installed, in libexec (VORSEL_WINDOW_DIR:
// that folder as seen from the folder of the installed vorsel).
int startWindow(char** argv, const Options&) {
  const std::string own = ownDirectory();
  std::string tried;
  int error = ENOENT;
  for (const std::string& dir : {own, own + "/" VORSEL_WINDOW_DIR}) {
    const std::string window = dir + "/vorsel-window";
    if (access(window.c_str(), X_OK) != 0) continue;
    execv(window.c_str(), argv);
    error = errno;
    tried = window;
    break;
  }
  if (tried.empty()) tried = own + "/" VORSEL_WINDOW_DIR "/vorsel-window";
  std::fprintf(stderr, "vorsel: no window: cannot start %s: %s\n", tried.c_str(), std::strerror(error));
  return 1;
}

}  // namespace vorsel
