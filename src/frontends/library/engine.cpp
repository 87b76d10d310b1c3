// SPDX-License-Identifier: LGPL-2.1-or-later
#include "frontends/library/engine.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "frontends/song_check.h"

#include "app/fatal_error.h"
#include "app/main_loop.h"
#include "app/start_up.h"
#include "captures/fade.h"
#include "machine/memory_files.h"
#include "machine/synth.h"
#include "machine/time_base.h"
#include "machine/virtual_pc.h"
#include "song/song_file.h"
#include "state/program.h"
#include "ui/screen.h"

namespace vorsel {
namespace {

// What the card did, and the VU view's meters as the program set them.
struct LoggedEvent {
  enum Kind : uint8_t { Fm, FmVolume, Beep, Meter };
  uint64_t time_us;
  Kind kind;
  uint8_t a, b;  // register and value; meter and level
};

class EventLog final : public AudioSink {
 public:
  void writeFm(uint64_t time_us, uint8_t reg, uint8_t value) override {
    events.push_back({time_us, LoggedEvent::Fm, reg, value});
  }
  void writeFmVolume(uint64_t time_us, uint8_t value) override {
    events.push_back({time_us, LoggedEvent::FmVolume, 0, value});
  }
  void beep(uint64_t time_us) override { events.push_back({time_us, LoggedEvent::Beep, 0, 0}); }
  // Only a frontend switches these, and the library's never does.
  void switchCore(uint64_t, OplCore) override {}
  void switchCard(uint64_t, CardModel) override {}

  std::vector<LoggedEvent> events;
};

// The headless runner's virtual time: each poll advances it by one pass,
// each port access by its microsecond of bus time.
class LibraryHost final : public Host {
 public:
  explicit LibraryHost(int pass_rate) : pass_rate_(uint64_t(pass_rate)) {}
  void attach(VirtualPc& pc) { pc_ = &pc; }
  uint64_t now_us() override { return passes_us_ + pc_->bus().bus_time_us(); }
  void endPass() override { passes_us_ = ++passes_ * kMicrosecondsPerSecond / pass_rate_; }
  void songRestarted() override { restarts_us.push_back(now_us()); }

  std::vector<uint64_t> restarts_us;

 private:
  uint64_t pass_rate_;
  uint64_t passes_ = 0, passes_us_ = 0;
  VirtualPc* pc_ = nullptr;
};

std::string baseName(const std::string& name) {
  const size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// The first machine time whose frame is frame.
uint64_t timeOfFrame(uint64_t frame) {
  return (frame * kMicrosecondsPerSecond + kSampleRateHz - 1) / kSampleRateHz;
}

}  // namespace

// The program on its machine, run ahead of the audio as far as asked.
struct Engine::Run {
  Run(const MachineConfig& config, int pass_rate, const std::string& name, std::vector<uint8_t> image)
      : host(pass_rate), files(name, std::move(image)), pc(config, host, log), program(pc) {
    host.attach(pc);
    pc.serveFilesFrom(files);
  }

  // As runProgram starts, up to its main loop.
  void start() {
    guarded([this] {
      clearScreen(program);
      setGraphicsScreen(program);
      startUp(program);
      buildScreen(program);
    });
  }
  void runUntil(uint64_t time_us) {
    while (!stopped && host.now_us() < time_us) pass();
  }
  void runToRestart(size_t restarts, uint64_t limit_us) {
    while (!stopped && host.restarts_us.size() < restarts && host.now_us() < limit_us) pass();
  }

  LibraryHost host;
  EventLog log;
  MemoryFiles files;
  VirtualPc pc;
  Program program;
  bool stopped = false;  // by a fatal error: nothing plays on
  std::array<uint8_t, kVuMeterCount + 1> meters{};

 private:
  // One pass of the main loop (with no input it never opens a menu), then
  // the meters that it moved.
  void pass() {
    guarded([this] {
      if (runMainLoopPass(program)) buildScreen(program);
    });
    for (int c = 1; c <= kVuMeterCount && size_t(c) < program.VuMeters.size(); ++c) {
      const auto level = uint8_t(std::clamp<int>(program.VuMeters[c].level, 0, 255));
      if (level == meters[c]) continue;
      meters[c] = level;
      log.events.push_back({host.now_us(), LoggedEvent::Meter, uint8_t(c), level});
    }
  }
  template <typename F>
  void guarded(F f) {
    try {
      f();
    } catch (const FatalError&) {
      stopped = true;
    } catch (const ProgramEnded&) {
      stopped = true;
    } catch (const std::exception&) {
      stopped = true;
    }
  }
};

// The audio side: a synthesizer and how far into the log it has read.
struct Engine::Render {
  std::unique_ptr<Synth> synth;
  size_t next_event = 0;
  std::array<uint8_t, kVuMeterCount + 1> meters{};
  std::vector<int16_t> scratch;
};

std::unique_ptr<Engine> Engine::open(std::vector<uint8_t> image, const std::string& name,
                                     const EngineOptions& options, EngineError& error, std::string& message) {
  error = EngineError::None;
  message.clear();
  if (!(options.gain_db >= -60 && options.gain_db <= 20) || options.loops < 0 ||
      !(options.fade_seconds >= 0 && options.fade_seconds <= 1e9) || options.pass_rate < 100 ||
      options.pass_rate > 100000) {
    error = EngineError::Options;
    message = "an option is out of range";
    return nullptr;
  }
  SongFile file;
  switch (parseSongFile(image, file)) {
    case 0: break;
    case kLoadMissing: error = EngineError::Missing; break;
    case kLoadBadMagic: error = EngineError::BadMagic; break;
    case kLoadTooNew: error = EngineError::TooNew; break;
    case kLoadTruncated: error = EngineError::Truncated; break;
    default: error = EngineError::BadShape; break;
  }
  if (error != EngineError::None) {
    message = songImageProblem(image, false);
    return nullptr;
  }
  // The command tail the program reads names the one file its DOS serves.
  std::string song_name = baseName(name);
  if (song_name.empty() || song_name.find(' ') != std::string::npos) song_name = "SONG.VSL";
  MachineConfig config;
  config.card_model = options.card;
  config.opl_core = options.core;
  config.command_tail = song_name;
  auto run = std::make_unique<Run>(config, options.pass_rate, song_name, std::move(image));
  auto engine = std::unique_ptr<Engine>(new Engine(std::move(run), options));
  engine->channel_count_ = file.channelCount;
  engine->notes_per_channel_ = file.notesPerChannel;
  engine->version_ = file.version;
  return engine;
}

Engine::Engine(std::unique_ptr<Run> run, const EngineOptions& options) : options_(options), run_(std::move(run)) {
  run_->start();
  // The first pass and one loop, or as many as the render plays.
  const size_t wanted = std::max<size_t>(2, size_t(options_.loops));
  run_->runToRestart(wanted, kLookAheadUs);
  fade_frames_ = uint64_t(std::llround(options_.fade_seconds * kSampleRateHz));
  if (options_.loops > 0 && run_->host.restarts_us.size() >= size_t(options_.loops))
    end_frame_ = frameAt(run_->host.restarts_us[size_t(options_.loops) - 1]);
  render_ = std::make_unique<Render>();
  render_->synth = std::make_unique<Synth>(options_.core, options_.card);
  if (options_.gain_db != 0) render_->synth->setOutputGainDb(options_.gain_db);
}

Engine::~Engine() = default;

uint64_t Engine::position() const { return render_->synth->samples_rendered(); }

uint64_t Engine::restartFrame(int n) {
  if (n < 1 || size_t(n) > run_->host.restarts_us.size()) return 0;
  return frameAt(run_->host.restarts_us[size_t(n) - 1]);
}

void Engine::lookAhead(uint64_t frame) {
  run_->runUntil(timeOfFrame(frame) + fade_frames_ * kMicrosecondsPerSecond / kSampleRateHz + 1);
  if (end_frame_ == 0 && options_.loops > 0 && run_->host.restarts_us.size() >= size_t(options_.loops))
    end_frame_ = frameAt(run_->host.restarts_us[size_t(options_.loops) - 1]);
}

void Engine::renderTo(uint64_t target, int16_t* out) {
  Render& r = *render_;
  const std::vector<LoggedEvent>& events = run_->log.events;
  while (position() < target) {
    const uint64_t step = std::min(target, (position() / kSnapshotFrames + 1) * kSnapshotFrames);
    const uint64_t until_us = timeOfFrame(step);
    // Every write before the step is in the log, and the end (a restart)
    // is known a fade before it comes.
    lookAhead(step);
    for (; r.next_event < events.size() && events[r.next_event].time_us < until_us; ++r.next_event) {
      const LoggedEvent& e = events[r.next_event];
      switch (e.kind) {
        case LoggedEvent::Fm: r.synth->writeFm(e.time_us, e.a, e.b); break;
        case LoggedEvent::FmVolume: r.synth->writeFmVolume(e.time_us, e.b); break;
        case LoggedEvent::Beep: r.synth->beep(e.time_us); break;
        case LoggedEvent::Meter: r.meters[e.a] = e.b; break;
      }
    }
    r.synth->renderUntil(until_us);
    r.synth->takeSamples(r.scratch);
    if (out) {
      std::copy(r.scratch.begin(), r.scratch.end(), out);
      out += r.scratch.size();
    }
    // Only with every channel heard: on some cores a mask reaches the chip.
    if (step % kSnapshotFrames == 0 && step / kSnapshotFrames == snapshots_.size() + 1 && snapshots_possible_ &&
        muted_ == 0 && solo_ == 0) {
      auto copy = std::make_unique<Render>();
      copy->synth = r.synth->snapshot();
      if (!copy->synth) {
        snapshots_possible_ = false;  // a seek renders from the start
        continue;
      }
      copy->next_event = r.next_event;
      copy->meters = r.meters;
      snapshots_.push_back(std::move(copy));
    }
  }
}

size_t Engine::render(int16_t* stereo, size_t frames) {
  const uint64_t from = position();
  lookAhead(from + frames);
  uint64_t target = from + frames;
  if (end_frame_ != 0) target = std::min(target, std::max(end_frame_, from));
  renderTo(target, stereo);
  const size_t n = size_t(target - from);
  if (end_frame_ != 0 && fade_frames_ != 0)
    for (size_t i = 0; i < n; ++i) {
      const uint64_t before_end = end_frame_ - (from + i);
      stereo[2 * i] = fadedSample(stereo[2 * i], before_end, fade_frames_);
      stereo[2 * i + 1] = fadedSample(stereo[2 * i + 1], before_end, fade_frames_);
    }
  return n;
}

void Engine::seek(uint64_t frame) {
  lookAhead(frame);
  if (end_frame_ != 0) frame = std::min(frame, end_frame_);
  // The nearest snapshot at or before frame (k = 0: the start), unless
  // rendering on from where the render stands is shorter.
  const uint64_t k = std::min<uint64_t>(frame / kSnapshotFrames, snapshots_.size());
  const uint64_t at = position();
  if (!(at >= k * kSnapshotFrames && at <= frame)) {
    auto fresh = std::make_unique<Render>();
    if (k > 0) {
      const Render& s = *snapshots_[size_t(k) - 1];
      fresh->synth = s.synth->snapshot();
      fresh->next_event = s.next_event;
      fresh->meters = s.meters;
    } else {
      fresh->synth = std::make_unique<Synth>(options_.core, options_.card);
      if (options_.gain_db != 0) fresh->synth->setOutputGainDb(options_.gain_db);
    }
    render_ = std::move(fresh);
    applyMask();
  }
  renderTo(frame, nullptr);
}

void Engine::applyMask() {
  uint16_t audible = solo_ != 0 ? solo_ : 0x1FF;
  audible &= uint16_t(~muted_);
  render_->synth->setAudibleChannels(audible);
}

void Engine::setMuted(int channel, bool muted) {
  if (channel < 1 || channel > kFmChannels) return;
  const uint16_t bit = uint16_t(1u << (channel - 1));
  muted_ = muted ? muted_ | bit : muted_ & ~bit;
  applyMask();
}

void Engine::setSolo(int channel, bool solo) {
  if (channel < 1 || channel > kFmChannels) return;
  const uint16_t bit = uint16_t(1u << (channel - 1));
  solo_ = solo ? solo_ | bit : solo_ & ~bit;
  applyMask();
}

bool Engine::muted(int channel) const { return channel >= 1 && channel <= kFmChannels && (muted_ >> (channel - 1) & 1); }
bool Engine::solo(int channel) const { return channel >= 1 && channel <= kFmChannels && (solo_ >> (channel - 1) & 1); }

ChannelNote Engine::note(int channel) const {
  ChannelNote n;
  if (channel < 1 || channel > kFmChannels) return n;
  const auto& regs = render_->synth->registers();
  const uint8_t b = regs[0xB0 + channel - 1], a = regs[0xA0 + channel - 1];
  n.key_on = (b & 0x20) != 0;
  n.block = (b >> 2) & 7;
  n.fnum = (b & 3) << 8 | a;
  return n;
}

int Engine::meter(int channel) const {
  if (channel < 1 || channel > kVuMeterCount) return 0;
  return render_->meters[size_t(channel)];
}

const uint8_t* Engine::pixels() const { return run_->pc.vga().pixels(); }

std::array<uint8_t, 48> Engine::palette() const {
  std::array<uint8_t, 48> rgb{};
  const auto& dac = run_->pc.vga().dac();
  for (size_t i = 0; i < 16; ++i) {
    rgb[3 * i] = dac[i].red;
    rgb[3 * i + 1] = dac[i].green;
    rgb[3 * i + 2] = dac[i].blue;
  }
  return rgb;
}

}  // namespace vorsel
