// SPDX-License-Identifier: LGPL-2.1-or-later
#include "frontends/headless/headless_host.h"

#include <algorithm>
#include <cstdio>

#include "captures/audio_file.h"
#include "machine/virtual_pc.h"
#include "state/program.h"

namespace vorsel {
// Steers a headless run on the virtual clock and decides where it ends. One end time, which only
// ever moves earlier, is shared by the pass, the restarts and the audio drain. Each pass takes in
// a signal before it tests that end, so the same pass can stop the program; audio is drained last.
std::string trackNameOf(std::string name) {
  while (!name.empty() && name.back() == ' ') name.pop_back();
  const size_t slash = name.find_last_of("/\\");
  // "A\B/TUNE  " gives "TUNE"; a name that ends in a separator gives an empty string.
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

void RunLimit::restarted(uint64_t now_us, size_t restarts) {
  // With two loops and an end of 10 s, a second restart at 7 s moves the end to 7 s; at 10 s it
  // changes nothing.
  if (loops_ == 0 || restarts != size_t(loops_) || now_us >= end_us_) return;
  end_us_ = now_us;
  ended_by_loops_ = true;
}

void RunLimit::signalled(uint64_t now_us, int signal_number) {
  if (ended_by_signal_ != 0) return;
  ended_by_signal_ = signal_number;
  // A pass may overshoot the end, so the minimum keeps a late signal from lengthening the run.
  end_us_ = std::min(end_us_, now_us);
}

HeadlessHost::HeadlessHost(const Options& options, std::vector<ScriptEvent> events, AudioFile* audio, Synth* mix,
                           const volatile std::sig_atomic_t& stop_signal)
    : VirtualHost(options.pass_rate),
      limit_(options),
      script_(std::move(events)),
      audio_(audio),
      mix_(mix),
      stop_signal_(stop_signal) {}

void HeadlessHost::passEnded(uint64_t now, bool drain_point) {
  if (stop_signal_ != 0) limit_.signalled(now, stop_signal_);
  script_.applyDue(now, pc(), effects_);
  if (pass_observer_ && program_) pass_observer_(*program_, pc());
  if (limit_.reached(now)) {
    ended_at_time_limit_ = !limit_.endedByLoops() && limit_.endedBySignal() == 0;
    pc().endProgram(pc().pendingExitStatus());
  }
  if (audio_ && drain_point) drainAudio(now);
}

void HeadlessHost::restarted(uint64_t now_us) {
  limit_.restarted(now_us, restartTimes().size());
  if (on_restart_) on_restart_(now_us, int(restartTimes().size()));
}

void HeadlessHost::drainAudio(uint64_t until_us) {
  if (!audio_) return;
  // The runner clears the program before its final drain, which therefore sets no title.
  if (program_) audio_->setTitle(trackNameOf(program_->CurrentFileName));
  std::string error;
  // Said once: a full disk fails every drain after the first.
  if (!audio_->drain(*mix_, until_us, limit_.end_us(), error) && !audio_failed_) fail(error), audio_failed_ = true;
}

void HeadlessHost::fail(const std::string& error) {
  std::fprintf(stderr, "vorsel: %s\n", error.c_str());
  captures_failed_ = true;
}

}  // namespace vorsel
