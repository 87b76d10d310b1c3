#include "frontends/headless/headless_runner.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "state/program.h"
#include "captures/dro_writer.h"
#include "captures/midi_capture.h"
#include "captures/io_log.h"
#include "captures/png_writer.h"
#include "frontends/headless/script.h"
#include "captures/stems.h"
#include "captures/text_dump.h"
#include "captures/vgm_writer.h"
#include "captures/wav_capture.h"
#include "machine/virtual_pc.h"
#include "app/start_up.h"

namespace vorsel {

namespace {

// Virtual time: each poll advances it by one pass (1 / pass rate), and each
// port access by its microsecond of bus time.
class HeadlessHost : public Host {
 public:
  HeadlessHost(const Options& options, std::vector<ScriptEvent> events, WavCapture* wav)
      : pass_rate_(options.pass_rate),
        end_us_(uint64_t(*options.seconds * 1e6 + 0.5)),
        loops_(options.loops),
        events_(std::move(events)),
        wav_(wav) {}

  void attach(VirtualPc& pc) { pc_ = &pc; }
  // The running program, for the pass observer.
  void setProgram(Program* program) { program_ = program; }
  void setPassObserver(std::function<void(Program&, VirtualPc&)> observer) { pass_observer_ = std::move(observer); }

  uint64_t now_us() override {
    return passes_ * kMicrosecondsPerSecond / uint64_t(pass_rate_) + pc_->bus().bus_time_us() + real_time_us_ + realTimeElapsed_us();
  }

  // While the command interpreter runs, passes take real time instead of
  // one pass each: virtual time follows the clock on the wall.
  void beginRealTime() override {
    real_time_start_ = std::chrono::steady_clock::now();
    in_real_time_ = true;
  }
  void endRealTime() override {
    real_time_us_ += realTimeElapsed_us();
    in_real_time_ = false;
  }

  void endPass() override {
    if (!in_real_time_) ++passes_;
    const uint64_t now = now_us();
    while (next_event_ < events_.size() && events_[next_event_].time_us <= now) apply(events_[next_event_++]);
    if (pass_observer_ && program_) pass_observer_(*program_, *pc_);
    if (now >= end_us_) {
      ended_at_time_limit_ = !ended_by_loops_;
      pc_->endProgram(pc_->pendingExitStatus());
    }
    if (wav_ && (in_real_time_ || passes_ % kPassesPerAudioDrain == 0)) drainAudio(now);
  }

  // The N-th restart of --loops ends the run at its own time stamp, after the
  // key-offs of the restart: the program stops at the next poll, and the
  // audio ends there.
  void songRestarted() override {
    ++restarts_;
    if (loops_ == 0 || restarts_ != loops_) return;
    const uint64_t now = now_us();
    if (now >= end_us_) return;
    end_us_ = now;
    ended_by_loops_ = true;
  }

  // Hands the audio up to until_us to the WAV; the run's end is a hard
  // limit, so nothing after it is written.
  void drainAudio(uint64_t until_us) {
    if (!wav_) return;
    pc_->synth().renderUntil(std::min(until_us, end_us_));
    std::vector<int16_t> samples = pc_->synth().takeSamples();
    const uint64_t end_frame = frameAt(end_us_);
    size_t frames = samples.size() / 2;
    frames = size_t(std::min<uint64_t>(frames, end_frame - std::min(end_frame, wav_->frames())));
    std::string error;
    if (!wav_->append(samples.data(), frames, error)) fail(error);
  }

  uint64_t end_us() const { return end_us_; }
  int restarts() const { return restarts_; }
  bool endedAtTimeLimit() const { return ended_at_time_limit_; }
  // Told of every core switch a script makes, with its time.
  void setCoreSwitchListener(std::function<void(uint64_t, OplCore)> listener) {
    on_core_switch_ = std::move(listener);
  }
  bool capturesFailed() const { return captures_failed_; }

 private:
  static constexpr uint64_t kPassesPerAudioDrain = 256;

  uint64_t realTimeElapsed_us() const {
    if (!in_real_time_) return 0;
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                          real_time_start_)
                        .count());
  }

  void apply(const ScriptEvent& e) {
    std::string error;
    switch (e.kind) {
      case ScriptEvent::Kind::Mouse:
        pc_->mouse().moveTo(e.x, e.y);
        pc_->mouse().setButtons(e.left, e.right);
        break;
      case ScriptEvent::Kind::Keys:
        for (uint8_t k : e.keys) pc_->pushKey(k);
        break;
      case ScriptEvent::Kind::Screenshot:
        if (!writeScreenPng(e.path, pc_->vga(), error)) fail(error);
        break;
      case ScriptEvent::Kind::TextDump:
        if (!writeTextDump(e.path, pc_->vga(), error)) fail(error);
        break;
      case ScriptEvent::Kind::Opl: {
        const uint64_t now = now_us();
        pc_->switchOplCore(e.core);
        if (on_core_switch_) on_core_switch_(now, e.core);
        break;
      }
      case ScriptEvent::Kind::Quit:
        pc_->endProgram(pc_->pendingExitStatus());
    }
  }

  void fail(const std::string& error) {
    std::fprintf(stderr, "vorsel: %s\n", error.c_str());
    captures_failed_ = true;
  }

  int pass_rate_;
  uint64_t end_us_;
  int loops_;
  int restarts_ = 0;
  bool ended_by_loops_ = false, ended_at_time_limit_ = false;
  std::vector<ScriptEvent> events_;
  size_t next_event_ = 0;
  WavCapture* wav_;
  std::function<void(uint64_t, OplCore)> on_core_switch_;
  VirtualPc* pc_ = nullptr;
  Program* program_ = nullptr;
  std::function<void(Program&, VirtualPc&)> pass_observer_;
  uint64_t passes_ = 0;
  bool captures_failed_ = false;
  bool in_real_time_ = false;
  std::chrono::steady_clock::time_point real_time_start_;
  uint64_t real_time_us_ = 0;  // spent in earlier real-time stretches
};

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

// The song's file name for a tag: the program's current file, its last
// component, without the blanks that pad a dialog entry.
std::string trackNameOf(std::string name) {
  while (!name.empty() && name.back() == ' ') name.pop_back();
  const size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos ? name : name.substr(slash + 1);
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

struct HeadlessSession::State {
  State(const Options& o, std::vector<ScriptEvent> events)
      : options(o),
        stems(o.opl_core),
        host(o, std::move(events), o.wav_path.empty() ? nullptr : &wav),
        exports(host),
        pc(machineConfigFor(o), host) {
    host.attach(pc);
  }

  Options options;
  WavCapture wav;
  IoLog io_log;
  VgmWriter vgm;
  DroWriter dro;
  MidiCapture midi;
  StemRecorder stems;
  ObserverList observers;
  HeadlessHost host;
  RunBoundObservers exports;
  VirtualPc pc;
  bool failed = false;
};

HeadlessSession::HeadlessSession(const Options& options, std::vector<ScriptEvent> events)
    : state_(std::make_unique<State>(options, std::move(events))) {}

HeadlessSession::~HeadlessSession() = default;

void HeadlessSession::addCardObserver(CardEventObserver& observer) {
  state_->observers.add(observer);
  state_->pc.setCardObserver(&state_->observers);
}

VirtualPc& HeadlessSession::pc() { return state_->pc; }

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
  const auto fade_frames = uint64_t(std::llround(s.options.fade_seconds * kSampleRateHz));
  if (!s.options.wav_path.empty() && failed(s.wav.open(s.options.wav_path, fade_frames, error))) return 1;
  if (!s.options.io_log_path.empty()) {
    if (failed(s.io_log.open(s.options.io_log_path, error))) return 1;
    addCardObserver(s.io_log);
  }
  bool exporting = false;
  if (!s.options.vgm_path.empty()) {
    if (failed(s.vgm.open(s.options.vgm_path, error))) return 1;
    s.exports.add(s.vgm);
    exporting = true;
  }
  if (!s.options.dro_path.empty()) {
    if (failed(s.dro.open(s.options.dro_path, error))) return 1;
    s.exports.add(s.dro);
    exporting = true;
  }
  if (!s.options.midi_path.empty()) {
    s.exports.add(s.midi);
    exporting = true;
  }
  if (!s.options.stems_dir.empty()) {
    s.exports.add(s.stems);
    s.host.setCoreSwitchListener([&s](uint64_t time_us, OplCore core) { s.stems.switchCore(time_us, core); });
    exporting = true;
  }
  if (exporting) addCardObserver(s.exports);

  int status = 0;
  std::string track_name;
  int song_channels = 0;
  {
    Program program(s.pc);
    s.host.setProgram(&program);
    try {
      runProgram(program);
    } catch (const ProgramEnded& ended) {
      status = ended.exit_status;
    }
    s.host.setProgram(nullptr);
    track_name = trackNameOf(program.CurrentFileName);
    song_channels = program.song.channelCount();
  }

  if (s.wav.isOpen()) {
    s.host.drainAudio(s.host.end_us());
    failed(s.wav.close(error));
  }
  if (!s.options.io_log_path.empty()) failed(s.io_log.close(error));
  const uint64_t end_us = s.host.end_us();
  if (!s.options.vgm_path.empty()) failed(s.vgm.close(end_us, track_name, error));
  if (!s.options.dro_path.empty()) failed(s.dro.close(end_us, error));
  if (!s.options.midi_path.empty()) failed(s.midi.write(s.options.midi_path, end_us, track_name, error));
  if (!s.options.stems_dir.empty()) {
    // Every channel of the song, and any other that sounded (a song opened
    // later may have had fewer).
    const int channels = std::max(song_channels, s.stems.keyedChannels());
    if (channels == 0 && !s.stems.beeped())
      std::fprintf(stderr, "vorsel: --stems: the run had no song, so there are no stems\n");
    failed(s.stems.write(s.options.stems_dir, channels, end_us, fade_frames, error));
  }
  if (!s.options.screenshot_path.empty()) failed(writeScreenPng(s.options.screenshot_path, s.pc.vga(), error));
  if (s.pc.fatalErrorShown()) reportTextScreen(s.pc.vga());
  if (s.options.loops > 0 && s.host.endedAtTimeLimit()) reportLoopsNotReached(s.options, s.host.restarts());
  return status;
}

uint64_t HeadlessSession::endTimeUs() const { return state_->host.end_us(); }

int HeadlessSession::songRestarts() const { return state_->host.restarts(); }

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
  HeadlessSession session(options, std::move(events));
  int status = session.run();
  // A capture that could not be written fails an otherwise good run.
  return status == 0 && session.capturesFailed() ? 1 : status;
}

}  // namespace vorsel
