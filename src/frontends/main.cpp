// SPDX-License-Identifier: LGPL-2.1-or-later
#include <cstdio>
#include <string>
#include <vector>

#include "frontends/command_line.h"
#include "frontends/headless/headless_runner.h"
#include "frontends/song_check.h"
#include "frontends/window_start.h"
#include "machine/opl_emulators.h"

int main(int argc, char** argv) {
  using namespace vorsel;
  std::vector<std::string> args(argv + 1, argv + argc);
  Options options;
  std::string error;
  if (!parseCommandLine(args, options, error)) {
    std::fprintf(stderr, "vorsel: %s\nTry 'vorsel --help' for the options.\n", error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(usageText(), stdout);
    return 0;
  }
  if (options.version) {
    std::puts("vorsel " VORSEL_VERSION);
    return 0;
  }
  if (!options.headless) return startWindow(argv, options);
  // A script cannot see the empty view: the run that rendered it fails,
  // after writing its outputs as any run does.
  const bool song_unloaded = reportCommandTailProblem(options.command_tail);
  int status;
  try {
    status = runHeadless(options);
  } catch (const OplCoresMissing& missing) {
    // An installation without its cores' module: nothing was rendered, and
    // each output was left as it was.
    std::fprintf(stderr, "vorsel: %s\n", missing.what());
    return 1;
  }
  return status == 0 && song_unloaded && !options.allow_missing_song ? 1 : status;
}
