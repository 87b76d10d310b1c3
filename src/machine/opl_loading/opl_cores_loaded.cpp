// SPDX-License-Identifier: LGPL-2.1-or-later
// makeOplEmulator for `vorsel`: the cores come from the module
// vorsel-opl-cores.so, loaded at the first core a run makes (a run with
// no audio output makes none). The module is beside the executable in a
// build tree; installed, in VORSEL_OPL_CORES_DIR (that folder as seen from
// the folder of the installed executable).
#include <dlfcn.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "machine/opl_emulators.h"

namespace vorsel {
namespace {

std::string ownDirectory() {
  std::vector<char> path(4096);
  const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (n <= 0) return ".";
  const std::string own(path.data(), size_t(n));
  return own.substr(0, own.rfind('/'));
}

struct LoadedCores {
  MakeOplEmulatorFunction make = nullptr;
  std::string failure;  // why there is no make
};

LoadedCores load() {
  LoadedCores cores;
  const std::string own = ownDirectory();
  for (const std::string& dir : {own, own + "/" VORSEL_OPL_CORES_DIR}) {
    const std::string path = dir + "/" + kOplCoresModule;
    if (access(path.c_str(), F_OK) != 0) continue;
    // Its own symbols stay its own: the module's makeOplEmulator is not
    // this one.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      const char* reason = dlerror();
      cores.failure = reason ? reason : path + " cannot be loaded";
      return cores;
    }
    cores.make = reinterpret_cast<MakeOplEmulatorFunction>(dlsym(module, kOplCoresEntry));
    if (!cores.make) cores.failure = path + " has no " + kOplCoresEntry;
    return cores;
  }
  cores.failure = own + "/" VORSEL_OPL_CORES_DIR "/" + kOplCoresModule + " is missing";
  return cores;
}

}  // namespace

std::unique_ptr<OplEmulator> makeOplEmulator(OplCore core, int rate_hz) {
  static const LoadedCores cores = load();
  if (!cores.make) throw OplCoresMissing("no OPL cores: " + cores.failure);
  return std::unique_ptr<OplEmulator>(cores.make(static_cast<int>(core), rate_hz));
}

}  // namespace vorsel
