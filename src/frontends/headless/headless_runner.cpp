// SPDX-License-Identifier: LGPL-2.1-or-later
#include "frontends/headless/headless_runner.h"

#include <algorithm>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "captures/output_file.h"
#include "captures/text_dump.h"
#include "frontends/headless/run_outputs.h"
#include "frontends/headless/headless_host.h"
#include "frontends/headless/program_engine.h"
#include "frontends/headless/script.h"
#include "frontends/output_conflicts.h"
#include "machine/virtual_pc.h"
#include "state/program.h"

namespace vorsel {

namespace {

// The signal (SIGINT, SIGTERM) that asked the run to end, 0 while none has.
volatile std::sig_atomic_t stop_signal = 0;

// The first signal ends the run at its next pass; a second one, while the
// outputs are still being completed, ends the program at once, taking the
// unfinished outputs' new files with it.
void requestStop(int signal_number) {
  if (stop_signal == 0) {
    stop_signal = signal_number;
    return;
  }
  removeUnfinishedOutputs();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

// A run of --loops that the --seconds limit ended: said on stderr, the
// captures stay as written.
void reportLoopsNotReached(const Options& options, int restarts) {
  if (restarts == 0)
    std::fprintf(stderr, "vorsel: --loops %d: the song never reached its end-of-song code; the run ended at --seconds %g\n",
                 options.loops, *options.seconds);
  else
    std::fprintf(stderr, "vorsel: --loops %d: the song came to its end %d time%s; the run ended at --seconds %g\n",
                 options.loops, restarts, restarts == 1 ? "" : "s", *options.seconds);
}


bool readTextFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return !in.bad();
}

}  // namespace

// Fans card events out to the I/O log and any observers a test added.
class ObserverList : public CardEventObserver {
 public:
  void add(CardEventObserver& o) { observers_.push_back(&o); }
  bool empty() const { return observers_.empty(); }
  void onCardEvent(const CardEvent& event) override {
    for (CardEventObserver* o : observers_) o->onCardEvent(event);
  }

 private:
  std::vector<CardEventObserver*> observers_;
};

// The exports hold the run and nothing after it: a write stamped after the
// run's end (later in the pass that reached it) is not passed on. The end
// only ever moves earlier, to a restart that comes before every later write,
// so the end known at a write's time decides it.
class RunBoundObservers : public CardEventObserver {
 public:
  explicit RunBoundObservers(const HeadlessHost& host) : host_(host) {}
  void add(CardEventObserver& o) { observers_.add(o); }
  void onCardEvent(const CardEvent& event) override {
    if (event.time_us <= host_.end_us()) observers_.onCardEvent(event);
  }

 private:
  const HeadlessHost& host_;
  ObserverList observers_;
};

AudioFile* audioOutputOf(const std::vector<std::unique_ptr<RunOutput>>& outputs) {
  for (const auto& output : outputs)
    if (AudioFile* wav = output->audio()) return wav;
  return nullptr;
}

namespace {

// A run whose mix nobody hears (no audio output and no one asking for it)
// synthesizes nothing: the card's writes go to UnheardAudio. The exports and
// stems take the writes from the card, not from the mix.
bool mixHeard(const std::vector<std::unique_ptr<RunOutput>>& outputs, HeadlessSession::Mix mix) {
  return mix == HeadlessSession::Mix::Always || audioOutputOf(outputs) != nullptr;
}
}  // namespace

struct HeadlessSession::State {
  State(const Options& o, std::vector<ScriptEvent> events, Mix wanted)
      : options(o),
        outputs(runOutputsFor(o)),
        mix(mixHeard(outputs, wanted) ? std::make_unique<Synth>(o.opl_core, o.card_model) : nullptr),
        host(o, std::move(events), audioOutputOf(outputs), mix.get(), stop_signal),
        exports(host),
        run(machineConfigFor(o), host, mix ? static_cast<AudioSink&>(*mix) : unheard) {
    if (o.gain_db && mix) mix->setOutputGainDb(*o.gain_db);
  }

  Options options;
  std::vector<std::unique_ptr<RunOutput>> outputs;
  std::unique_ptr<Synth> mix;
  UnheardAudio unheard;
  ObserverList observers;
  HeadlessHost host;
  RunBoundObservers exports;
  ProgramEngine run;
  bool failed = false;
};

HeadlessSession::HeadlessSession(const Options& options, std::vector<ScriptEvent> events, Mix mix)
    : state_(std::make_unique<State>(options, std::move(events), mix)) {}

HeadlessSession::~HeadlessSession() = default;

void HeadlessSession::addCardObserver(CardEventObserver& observer) {
  state_->observers.add(observer);
  state_->run.pc().setCardObserver(&state_->observers);
}

VirtualPc& HeadlessSession::pc() { return state_->run.pc(); }

Synth* HeadlessSession::mix() { return state_->mix.get(); }

void HeadlessSession::setPassObserver(std::function<void(Program&, VirtualPc&)> observer) {
  state_->host.setPassObserver(std::move(observer));
}

bool HeadlessSession::capturesFailed() const { return state_->failed || state_->host.capturesFailed(); }

int HeadlessSession::run() {
  State& s = *state_;
  std::string error;
  auto failed = [&](bool ok) {
    if (!ok) {
      std::fprintf(stderr, "vorsel: %s\n", error.c_str());
      s.failed = true;
    }
    return !ok;
  };
  bool exporting = false;
  for (const auto& output : s.outputs) {
    if (failed(output->begin(error))) return 1;  // the files made so far go with the session
    if (output->events() == RunOutput::Events::All) addCardObserver(*output);
    if (output->events() == RunOutput::Events::WithinRun) s.exports.add(*output), exporting = true;
  }
  if (exporting) addCardObserver(s.exports);
  s.host.setSwitchListener([&s](uint64_t time_us, const ScriptEvent& e) {
    for (const auto& output : s.outputs)
      if (e.kind == ScriptEvent::Kind::Opl)
        output->switchCore(time_us, e.core);
      else
        output->switchCard(time_us, e.card);
  });

  s.host.setRestartListener([&s](uint64_t time_us, int restarts) {
    for (const auto& output : s.outputs) output->songRestarted(time_us, restarts);
  });

  // The program runs until it ends (at the run's end, the host ends it);
  // a fatal error shows its screen, which waits for a key or the end.
  s.host.setProgram(&s.run.program());
  s.run.start();
  while (!s.run.stopped()) s.run.pass();
  s.run.showFatalError();
  s.host.setProgram(nullptr);
  const int status = s.run.exitStatus().value_or(0);
  RunEnd end;
  end.track_name = trackNameOf(s.run.program().CurrentFileName);
  end.song_channels = s.run.program().song.channelCount();

  s.host.drainAudio(s.host.end_us());
  end.end_us = s.host.end_us();
  end.vga = &s.run.pc().vga();
  // The last pass of a run that --loops ended, for a player to repeat.
  if (s.host.endedByLoops() && s.options.loops >= 2) {
    const std::vector<uint64_t>& restarts = s.host.restartTimes();
    end.loop_start_us = restarts[size_t(s.options.loops) - 2];
    end.loop_end_us = restarts[size_t(s.options.loops) - 1];
  }
  for (const auto& output : s.outputs) {
    const bool ok = output->finish(end, error);
    // The audio's failure during the run was said when it happened.
    if (!ok && output->audio() && s.host.audioFailed())
      s.failed = true;
    else
      failed(ok);
  }
  if (s.run.pc().fatalErrorShown()) reportTextScreen(s.run.pc().vga());
  if (s.options.loops > 0 && s.host.endedAtTimeLimit()) reportLoopsNotReached(s.options, s.host.restarts());
  // Killed by the signal's usual status, with every output complete; an
  // output that failed (its failure said above) makes it a failed run.
  if (const int signal_number = s.host.endedBySignal()) {
    stop_signal = 0;
    return capturesFailed() ? 1 : 128 + signal_number;
  }
  return status;
}

uint64_t HeadlessSession::endTimeUs() const { return state_->host.end_us(); }

int HeadlessSession::songRestarts() const { return state_->host.restarts(); }

void requestHeadlessStop(int signal_number) { requestStop(signal_number); }

int runHeadless(const Options& options) {
  std::vector<ScriptEvent> events;
  if (!options.script_path.empty()) {
    std::string text, error;
    if (!readTextFile(options.script_path, text)) {
      std::fprintf(stderr, "vorsel: cannot read script %s\n", options.script_path.c_str());
      return 2;
    }
    if (!parseScript(text, events, error)) {
      std::fprintf(stderr, "vorsel: %s: %s\n", options.script_path.c_str(), error.c_str());
      return 2;
    }
  }
  if (const std::string conflict = outputConflict(options, events); !conflict.empty()) {
    std::fprintf(stderr, "vorsel: %s\n", conflict.c_str());
    return 2;
  }
  // The first Ctrl+C (or SIGTERM) ends the run at its next pass with every
  // output complete; a second one ends the program at once (requestStop).
  struct sigaction action {};
  action.sa_handler = requestStop;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  // A signal the run was started with ignored (SIGINT for a shell's
  // background job) stays ignored.
  for (int signal_number : {SIGINT, SIGTERM}) {
    struct sigaction was {};
    if (sigaction(signal_number, nullptr, &was) == 0 && was.sa_handler != SIG_IGN)
      sigaction(signal_number, &action, nullptr);
  }
  HeadlessSession session(options, std::move(events));
  int status = session.run();
  // A capture that could not be written fails an otherwise good run.
  return status == 0 && session.capturesFailed() ? 1 : status;
}

}  // namespace vorsel
