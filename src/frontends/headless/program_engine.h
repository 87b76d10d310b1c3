// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The program on a virtual PC of its own, driven pass by pass: the one
// engine of the headless runner and of libvorsel. The runner steps it until
// the program ends (a scripted menu loops inside its pass, on the virtual
// clock); the library steps it as far ahead as it needs to. One difference
// stays with the caller: a fatal error's screen, which the runner shows and
// the library must not (it waits for a key that no one gives).
#include <cstdint>
#include <optional>

#include "machine/virtual_pc.h"
#include "state/program.h"

namespace vorsel {

class VirtualHost;

class ProgramEngine {
 public:
  // The host's clock is this machine's; the card's writes go to audio.
  ProgramEngine(const MachineConfig& config, VirtualHost& host, AudioSink& audio);
  ProgramEngine(const ProgramEngine&) = delete;
  ProgramEngine& operator=(const ProgramEngine&) = delete;

  VirtualPc& pc() { return pc_; }
  const VirtualPc& pc() const { return pc_; }
  Program& program() { return program_; }

  // Start-up up to the main loop's first screen, then one main-loop pass a
  // call; once the program stopped, neither does anything.
  void start();
  void pass();
  // The program stopped: it ended, or a fatal error reached its trap.
  bool stopped() const { return exit_status_ || fatal_error_; }
  std::optional<int16_t> fatalError() const { return fatal_error_; }
  // The fatal error's screen, as the program shows it: it waits there for a
  // key, then ends.
  void showFatalError();
  // Once the program ended.
  std::optional<int> exitStatus() const { return exit_status_; }

 private:
  template <typename Step>
  void step(Step s);

  VirtualPc pc_;
  Program program_;
  std::optional<int16_t> fatal_error_;
  std::optional<int> exit_status_;
};

}  // namespace vorsel
