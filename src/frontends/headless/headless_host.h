// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The headless runner's host: the virtual clock, the script's events at
// their passes, the run's end (its --seconds, the --loops-th restart, or a
// signal) and the audio drained into the run's audio file at the drain
// points.
#include <csignal>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "frontends/command_line.h"
#include "frontends/headless/script_player.h"
#include "frontends/headless/virtual_host.h"

namespace vorsel {

class AudioFile;
class Synth;
struct Program;

// The song's file name for a tag: the program's current file, its last
// component, without the blanks that pad a dialog entry.
std::string trackNameOf(std::string name);

// Why a run ends where it does.
class RunLimit {
 public:
  explicit RunLimit(const Options& options)
      : end_us_(uint64_t(*options.seconds * 1e6 + 0.5)), loops_(options.loops) {}
  // The N-th restart of --loops ends the run at its own time stamp, after
  // the key-offs of the restart: the program stops at the next poll, and
  // the audio ends there.
  void restarted(uint64_t now_us, size_t restarts);
  // A signal ends the run at this pass, as the time limit would have.
  void signalled(uint64_t now_us, int signal_number);
  bool reached(uint64_t now_us) const { return now_us >= end_us_; }
  uint64_t end_us() const { return end_us_; }
  int endedBySignal() const { return ended_by_signal_; }
  bool endedByLoops() const { return ended_by_loops_; }

 private:
  uint64_t end_us_;
  int loops_;
  bool ended_by_loops_ = false;
  int ended_by_signal_ = 0;
};

class HeadlessHost final : public VirtualHost {
 public:
  // stop_signal: set by a signal handler to the signal that asks the run to
  // end, 0 while none has.
  HeadlessHost(const Options& options, std::vector<ScriptEvent> events, AudioFile* audio, Synth* mix,
               const volatile std::sig_atomic_t& stop_signal);

  // The running program, for the pass observer and the audio's title.
  void setProgram(Program* program) { program_ = program; }
  void setPassObserver(std::function<void(Program&, VirtualPc&)> observer) { pass_observer_ = std::move(observer); }
  // Told of every core or card switch a script makes, with its time.
  void setSwitchListener(std::function<void(uint64_t, const ScriptEvent&)> listener) {
    effects_.on_switch = std::move(listener);
  }

  // Told of every restart of the song, with its time and count.
  void setRestartListener(std::function<void(uint64_t, int)> listener) { on_restart_ = std::move(listener); }

  // Hands the audio up to until_us to the audio file; the run's end is a
  // hard limit, so nothing after it is written. The file's title is the
  // song's file name when its first frames are written.
  void drainAudio(uint64_t until_us);

  uint64_t end_us() const { return limit_.end_us(); }
  int restarts() const { return int(restartTimes().size()); }
  // The signal that ended the run, 0 if none did.
  int endedBySignal() const { return limit_.endedBySignal(); }
  bool endedAtTimeLimit() const { return ended_at_time_limit_; }
  // At the --loops-th restart.
  bool endedByLoops() const { return limit_.endedByLoops(); }
  bool capturesFailed() const { return captures_failed_; }
  // Writing the audio failed during the run (and the failure was said).
  bool audioFailed() const { return audio_failed_; }

 private:
  void passEnded(uint64_t now_us, bool drain_point) override;
  void restarted(uint64_t now_us) override;
  void fail(const std::string& error);

  // A capture that fails is said, and fails the run; the outputs follow a
  // switch.
  struct Effects : ScriptEffects {
    explicit Effects(HeadlessHost& host) : host(host) {}
    void captureFailed(const std::string& error) override { host.fail(error); }
    void switched(uint64_t time_us, const ScriptEvent& e) override {
      if (on_switch) on_switch(time_us, e);
    }
    HeadlessHost& host;
    std::function<void(uint64_t, const ScriptEvent&)> on_switch;
  };

  RunLimit limit_;
  ScriptPlayer script_;
  Effects effects_{*this};
  AudioFile* audio_;
  Synth* mix_;
  const volatile std::sig_atomic_t& stop_signal_;
  Program* program_ = nullptr;
  std::function<void(Program&, VirtualPc&)> pass_observer_;
  std::function<void(uint64_t, int)> on_restart_;
  bool ended_at_time_limit_ = false;
  bool audio_failed_ = false;
  bool captures_failed_ = false;
};

}  // namespace vorsel
