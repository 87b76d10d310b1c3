// SPDX-License-Identifier: LGPL-2.1-or-later
// The web page's module, run in a worker with the program's command line:
//   (no --headless)  the program on the page: the canvas, the page's input,
//                    the audio worklet; --io-log streams the log to the page
//   --headless       the headless runner as natively, on the worker's own
//                    file system: the page's exports
#include <cstdio>
#include <string>
#include <vector>

#include "app/start_up.h"
#include "captures/io_log.h"
#include "frontends/command_line.h"
#include "frontends/headless/headless_runner.h"
#include "frontends/song_check.h"
#include "frontends/web/page_audio.h"
#include "frontends/web/page_host.h"
#include "frontends/web/page_link.h"
#include "machine/synth.h"
#include "machine/virtual_pc.h"
#include "state/program.h"

namespace vorsel {
namespace {

std::string trimmed(std::string name) {
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

// The I/O log's rows, handed to the page with each frame.
class PageIoLog final : public CardEventObserver {
 public:
  void onCardEvent(const CardEvent& event) override { rows_ += ioLogRow(event) + "\n"; }
  void flush() {
    if (rows_.empty()) return;
    page::postIoLog(rows_);
    rows_.clear();
  }

 private:
  std::string rows_;
};

int runPage(const Options& options) {
  PageHost host(options.pass_rate);
  PageAudio audio;
  VirtualPc pc(machineConfigFor(options), host, audio);
  host.attach(pc);
  PageIoLog io_log;
  if (!options.io_log_path.empty()) pc.setCardObserver(&io_log);

  int status = 0;
  {
    Program program(pc);
    std::string shown_file, shown_core;
    CardModel shown_card = pc.cardModel();
    bool shown_playing = false;
    host.setFrameListener([&] {
      io_log.flush();
      const std::string core = oplCoreName(pc.oplCore());
      const CardModel card = pc.cardModel();
      const bool playing = program.Playing == -1;
      if (program.CurrentFileName != shown_file || core != shown_core || card != shown_card ||
          playing != shown_playing) {
        shown_file = program.CurrentFileName, shown_core = core, shown_card = card, shown_playing = playing;
        std::string host_path;
        if (pc.hostFiles().resolveDosName(trimmed(shown_file), host_path) != dos::kOk) host_path.clear();
        page::postStatus(shown_file, host_path, shown_core, cardSpec(shown_card), shown_playing);
      }
    });
    try {
      runProgram(program);
    } catch (const ProgramEnded& ended) {
      status = ended.exit_status;
    }
  }
  io_log.flush();
  return status;
}

}  // namespace
}  // namespace vorsel

int main(int argc, char** argv) {
  using namespace vorsel;
  std::vector<std::string> args(argv + 1, argv + argc);
  page::postChoices(Options{}.opl_core, Options{}.card_model);
  Options options;
  std::string error;
  if (!parseCommandLine(args, options, error)) {
    std::fprintf(stderr, "vorsel: %s\n", error.c_str());
    page::postEnded(2);
    return 2;
  }
  // The program shows an empty view for a song it cannot load; this says why.
  if (const std::string problem = commandTailSongProblem(options.command_tail); !options.headless && !problem.empty())
    std::fprintf(stderr, "vorsel: cannot load %s: %s\n", options.command_tail.c_str(), problem.c_str());
  const int status = options.headless ? runHeadless(options) : runPage(options);
  if (!options.headless) page::postEnded(status);
  return status;
}
