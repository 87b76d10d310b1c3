#include <cstdio>
#include <string>
#include <vector>

#include "frontends/command_line.h"
#include "frontends/headless/headless_runner.h"
#include "frontends/sdl/window_frontend.h"

int main(int argc, char** argv) {
  using namespace vorsel;
  std::vector<std::string> args(argv + 1, argv + argc);
  Options options;
  std::string error;
  if (!parseCommandLine(args, options, error)) {
    std::fprintf(stderr, "vorsel: %s\n%s", error.c_str(), usageText());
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
  return options.headless ? runHeadless(options) : runWindow(options);
}
