// SPDX-License-Identifier: LGPL-2.1-or-later
// The module vorsel-opl-cores.so: the OPL cores of opl_emulators.cpp with
// libadplug, behind one C entry that `vorsel` finds by name
// (opl_cores_loaded.cpp). Everything else in the module is hidden.
#include "machine/opl_emulators.h"

extern "C" __attribute__((visibility("default"))) vorsel::OplEmulator* vorsel_make_opl_emulator(int core, int rate_hz) {
  return vorsel::makeOplEmulator(static_cast<vorsel::OplCore>(core), rate_hz).release();
}
