// SPDX-License-Identifier: LGPL-2.1-or-later
#include "frontends/headless/program_engine.h"

#include "app/fatal_error.h"
#include "app/start_up.h"
#include "frontends/headless/virtual_host.h"

namespace vorsel {

// Member order matters: pc_ is declared before program_, so the machine exists when the program is
// built on it. The host gets its pointer back to the machine last.
ProgramEngine::ProgramEngine(const MachineConfig& config, VirtualHost& host, AudioSink& audio)
    : pc_(config, host, audio), program_(pc_) {
  host.attach(pc_);
}

template <typename Step>
void ProgramEngine::step(Step s) {
  if (stopped()) return;
  try {
    // A normal return stores the step's fatal error, if any; ProgramEnded stores an exit status
    // instead. Either one makes stopped() true.
    fatal_error_ = s();
  } catch (const ProgramEnded& ended) {
    exit_status_ = ended.exit_status;
  }
}

void ProgramEngine::start() {
  step([this] { return beginProgram(program_); });
}

void ProgramEngine::pass() {
  step([this] { return runProgramPass(program_); });
}

void ProgramEngine::showFatalError() {
  if (!fatal_error_ || exit_status_) return;
  try {
    fatalErrorScreen(program_, *fatal_error_);
  } catch (const ProgramEnded& ended) {
    exit_status_ = ended.exit_status;
  }
}

}  // namespace vorsel
