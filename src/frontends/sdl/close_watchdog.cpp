// SPDX-License-Identifier: LGPL-2.1-or-later
#include "frontends/sdl/close_watchdog.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>

#include <unistd.h>

namespace vorsel {
namespace {

// Written by the signal handler and the window's thread, read by the watch.
std::atomic<bool> signalled{false};
std::atomic<bool> closing{false};
std::atomic<bool> finished{false};
std::atomic<int> closing_status{1};
// The signal handler gets no object, so it reaches the watchdog's semaphore through this.
sem_t* wake_watch = nullptr;

void askToEnd(int) {
  signalled = true;
  if (wake_watch) sem_post(wake_watch);  // async-signal-safe
}

// Reads the same clock that sem_clockwait is given, so setting the system time moves no deadline.
int64_t nowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

// Uses plain write and no stdio; a partial write goes on with the rest, and an error gives up.
void say(const char* text) {
  size_t left = 0;
  while (text[left]) ++left;
  while (left > 0) {
    const ssize_t n = ::write(STDERR_FILENO, text, left);
    if (n <= 0) return;
    text += n;
    left -= size_t(n);
  }
}

}  // namespace

CloseWatchdog::CloseWatchdog() {
  // The semaphore must exist before the thread waits on it and before a handler can post it.
  sem_init(&wake_, 0, 0);
  wake_watch = &wake_;
  thread_ = std::thread([this] { watch(); });
  for (int signal_number : {SIGINT, SIGTERM}) {
    struct sigaction action{}, before{};
    sigaction(signal_number, nullptr, &before);
    if (before.sa_handler == SIG_IGN) continue;
    action.sa_handler = askToEnd;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
  }
}

CloseWatchdog::~CloseWatchdog() {
  // Set before the post, so that the woken thread sees it and returns; join waits for that.
  finished = true;
  sem_post(&wake_);
  thread_.join();
  // A late signal finds nothing left to wake.
  wake_watch = nullptr;
  sem_destroy(&wake_);
}

void CloseWatchdog::closingStarts(int exit_status) {
  // Stored before closing is set, so a watch that sees closing also reads this status.
  closing_status = exit_status;
  closing = true;
  sem_post(&wake_);
}

bool CloseWatchdog::endRequested() { return signalled; }

// Sleeps without limit until a post, then until the earliest deadline; the flags, not the number
// of posts, say why it woke. A signal at 0 ms sets the deadline to 2000. Closing at 500 brings it
// forward to 1500 with its own message, while closing at 1800 would mean 2800 and leaves it at
// 2000.
void CloseWatchdog::watch() {
  int64_t deadline_ms = INT64_MAX;
  bool closing_seen = false, signal_seen = false;
  const char* late = nullptr;
  for (;;) {
    if (deadline_ms == INT64_MAX) {
      while (sem_wait(&wake_) != 0 && errno == EINTR) {
      }
    } else {
      timespec until{time_t(deadline_ms / 1000), long(deadline_ms % 1000) * 1'000'000};
      if (sem_clockwait(&wake_, CLOCK_MONOTONIC, &until) != 0 && errno == ETIMEDOUT && !finished) {
        say(late);
        // The run's own failure, else the window's.
        const int status = closing_seen ? closing_status.load() : 0;
        // _exit skips destructors and exit handlers, which could get stuck on the same display.
        _exit(status != 0 ? status : 1);
      }
    }
    if (finished) return;
    if (closing && !closing_seen) {
      closing_seen = true;
      if (nowMs() + kClosingMs < deadline_ms) {
        deadline_ms = nowMs() + kClosingMs;
        late = "vorsel: the window did not close within a second; the player ended without it\n";
      }
    }
    if (signalled && !signal_seen) {
      signal_seen = true;
      if (nowMs() + kSignalMs < deadline_ms) {
        deadline_ms = nowMs() + kSignalMs;
        late = "vorsel: the player did not end within two seconds of the signal; it ended at once\n";
      }
    }
  }
}

}  // namespace vorsel
