// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The window's way out, whatever state its display is in. SIGINT and
// SIGTERM ask the run to end (the host closes the window at its next pass,
// as its close button does); from then on, or from the moment the window
// starts closing, the process ends within a deadline even if closing never
// finishes: when the X server goes away in the middle of it, the X library
// waits for an answer from the dead connection forever, spinning.
#include <cstdint>
#include <thread>

#include <semaphore.h>

namespace vorsel {

class CloseWatchdog {
 public:
  // How long closing the window may take.
  static constexpr int64_t kClosingMs = 1'000;
  // How long the program may take to act on SIGINT or SIGTERM and end.
  static constexpr int64_t kSignalMs = 2'000;

  // Takes SIGINT and SIGTERM (each unless it was ignored when the run
  // started, as a background job's SIGINT is).
  CloseWatchdog();
  // Closing has finished: no deadline any more.
  ~CloseWatchdog();
  CloseWatchdog(const CloseWatchdog&) = delete;
  CloseWatchdog& operator=(const CloseWatchdog&) = delete;

  // The window starts closing; past the deadline the process ends with
  // exit_status, or 1 for a run that had not failed.
  void closingStarts(int exit_status);
  // A signal has asked the run to end.
  static bool endRequested();

 private:
  void watch();

  sem_t wake_;
  std::thread thread_;
};

}  // namespace vorsel
