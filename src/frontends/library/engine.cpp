// SPDX-License-Identifier: LGPL-2.1-or-later
#include "frontends/library/engine.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>

#include "frontends/headless/program_engine.h"
#include "frontends/headless/virtual_host.h"
#include "frontends/song_check.h"

#include "captures/fade.h"
#include "machine/memory_files.h"
#include "machine/opl_registers.h"
#include "machine/synth.h"
#include "machine/time_base.h"
#include "machine/virtual_pc.h"
#include "song/song_file.h"
#include "state/program.h"

namespace vorsel {
namespace {

// What the card did, the VU view's meters as the program set them, and
// where the headless runner drains its synthesizer (every 256th pass): the
// render renders to exactly those points, since not every core gives the
// same samples for another partition of the same frames (DOSBox's does
// not).
struct LoggedEvent {
  enum Kind : uint8_t { Fm, FmVolume, Beep, Meter, Drain };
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

// The headless runner's virtual clock and drain points; the drain points
// go into the log, for the render to take its samples at.
class LibraryHost final : public VirtualHost {
 public:
  LibraryHost(int pass_rate, EventLog& log) : VirtualHost(pass_rate), log_(log) {}

 private:
  void passEnded(uint64_t now_us, bool drain_point) override {
    if (drain_point) log_.events.push_back({now_us, LoggedEvent::Drain, 0, 0});
  }
  EventLog& log_;
};

// The DAC's 16 colours as 6-bit red, green, blue.
std::array<uint8_t, 48> paletteOf(const Vga& vga) {
  std::array<uint8_t, 48> rgb{};
  const auto& dac = vga.dac();
  for (size_t i = 0; i < 16; ++i) {
    rgb[3 * i] = dac[i].red;
    rgb[3 * i + 1] = dac[i].green;
    rgb[3 * i + 2] = dac[i].blue;
  }
  return rgb;
}

std::string baseName(const std::string& name) {
  const size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

}  // namespace

// The program on its machine, run ahead of the audio as far as asked. A
// fatal error stops it where it came: its screen would wait for a key.
struct Engine::Run {
  Run(const MachineConfig& config, int pass_rate, const std::string& name, std::vector<uint8_t> image)
      : host(pass_rate, log), files(name, std::move(image)), run(config, host, log) {
    run.pc().serveFilesFrom(files);
  }

  void start() { run.start(); }
  void runUntil(uint64_t time_us) {
    while (!stopped() && host.now_us() < time_us) pass();
  }
  void runToRestart(size_t restarts, uint64_t limit_us) {
    while (!stopped() && host.restartTimes().size() < restarts && host.now_us() < limit_us) pass();
  }
  // Nothing plays on.
  bool stopped() const { return run.stopped(); }
  VirtualPc& pc() { return run.pc(); }

  EventLog log;
  LibraryHost host;
  MemoryFiles files;
  ProgramEngine run;
  std::array<uint8_t, kVuMeterCount + 1> meters{};

 private:
  // One pass of the main loop (with no input it never opens a menu), then
  // the meters that it moved.
  void pass() {
    run.pass();
    const Program& program = run.program();
    for (int c = 1; c <= kVuMeterCount && size_t(c) < program.VuMeters.size(); ++c) {
      const auto level = uint8_t(std::clamp<int>(program.VuMeters[c].level, 0, 255));
      if (level == meters[c]) continue;
      meters[c] = level;
      log.events.push_back({host.now_us(), LoggedEvent::Meter, uint8_t(c), level});
    }
  }
};

// The audio side: a synthesizer, how far into the log it has read, and the
// frames it rendered that are not handed out yet.
struct Engine::Render {
  std::unique_ptr<Synth> synth;
  size_t next_event = 0;
  uint64_t delivered = 0;      // the frame the next render begins with
  std::vector<int16_t> ready;  // rendered, from ready_at on not handed out
  size_t ready_at = 0;
  std::vector<int16_t> scratch;
};

// What a player is shown at the render position, read from the log.
struct Engine::Watch {
  size_t next_event = 0;
  std::array<uint8_t, 256> registers{};
  std::array<uint8_t, kVuMeterCount + 1> meters{};
};

std::unique_ptr<Engine> Engine::open(std::vector<uint8_t> image, const std::string& name,
                                     const EngineOptions& options, EngineError& error, std::string& message) {
  error = EngineError::None;
  message.clear();
  if (!(options.gain_db >= -60 && options.gain_db <= 20) || options.loops < 0 ||
      !(options.fade_seconds >= 0 && options.fade_seconds <= 1e9) || options.pass_rate < 100 ||
      (options.sample_rate != kSampleRateHz && options.sample_rate != 48000 &&
       options.sample_rate != kOplNativeRateHz) ||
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
  auto run = std::make_unique<Run>(config, options.pass_rate, song_name, image);
  auto engine = std::unique_ptr<Engine>(new Engine(std::move(run), options));
  engine->config_ = std::make_unique<MachineConfig>(config);
  engine->song_name_ = song_name;
  engine->image_ = std::move(image);
  engine->channel_count_ = file.channelCount;
  engine->notes_per_channel_ = file.notesPerChannel;
  engine->version_ = file.version;
  return engine;
}

Engine::Engine(std::unique_ptr<Run> run, const EngineOptions& options) : options_(options), run_(std::move(run)) {
  run_->start();
  // The first pass and one loop, or as many as the render plays.
  const size_t wanted = std::max<size_t>(2, size_t(options_.loops));
  run_->runToRestart(wanted, options_.look_ahead_us);
  fade_frames_ = uint64_t(std::llround(options_.fade_seconds * options_.sample_rate));
  updateEnd();
  fresh_synth_ = std::make_unique<Synth>(options_.core, options_.card, options_.sample_rate);
  if (options_.gain_db != 0) fresh_synth_->setOutputGainDb(options_.gain_db);
  render_ = freshRender();
  watch_ = std::make_unique<Watch>();
}

std::unique_ptr<Engine::Render> Engine::freshRender() const {
  auto r = std::make_unique<Render>();
  // A copy of the synthesizer as the open made it: none is made after the
  // open, while the preparing thread may be rendering (DOSBox's core sets
  // up tables shared by every chip when one is made).
  r->synth = fresh_synth_->snapshot();
  if (!r->synth) {
    r->synth = std::make_unique<Synth>(options_.core, options_.card, options_.sample_rate);
    if (options_.gain_db != 0) r->synth->setOutputGainDb(options_.gain_db);
  }
  return r;
}

Engine::~Engine() {
  if (preparer_ && preparer_->thread.joinable()) {
    preparer_->stop = true;
    preparer_->thread.join();
  }
}

bool Engine::prepareSeeks(uint64_t until_frame) {
  // (The cores' chips take turns at the state they share in the process.)
  if (preparer_) return false;
  {
    std::lock_guard<std::mutex> lock(snapshots_mutex_);
    if (!snapshots_possible_) return false;
  }
  // No further than the open looked ahead, where the end would have been
  // found: the end the thread renders to is the one known now.
  until_frame = std::min(until_frame, end_frame_ != 0 ? end_frame_ : frameOf(options_.look_ahead_us));
  auto preparer = std::make_unique<Preparer>();
  Preparer& p = *preparer;
  p.run = newRun();
  p.render = freshRender();
  p.thread = std::thread([this, &p, until_frame, end_us = end_us_] {
    // A second run of the program writes the same log, event for event, so
    // its snapshots' places in it are the render's too.
    p.run->start();
    Render& r = *p.render;
    while (!p.stop && r.synth->framesRendered() < until_frame &&
           renderPieceOf(*p.run, r, [end_us] { return end_us; })) {
      r.ready.clear();
      r.ready_at = 0;
      keepSnapshot(r);
      p.frame = r.synth->framesRendered();
    }
    p.frame = std::max<uint64_t>(p.frame, until_frame);
    p.run.reset();  // only this thread uses them
    p.render.reset();
  });
  preparer_ = std::move(preparer);
  return true;
}

uint64_t Engine::preparedFrame() const { return preparer_ ? uint64_t(preparer_->frame) : 0; }

uint64_t Engine::timeOfFrame(uint64_t frame) const {
  const auto rate = uint64_t(options_.sample_rate);
  return (frame * kMicrosecondsPerSecond + rate - 1) / rate;
}

uint64_t Engine::position() const { return render_->delivered; }

uint64_t Engine::restartFrame(int n) {
  if (n < 1 || size_t(n) > run_->host.restartTimes().size()) return 0;
  return frameOf(run_->host.restartTimes()[size_t(n) - 1]);
}

void Engine::updateEnd() {
  if (end_us_ == 0 && options_.loops > 0 && run_->host.restartTimes().size() >= size_t(options_.loops)) {
    end_us_ = run_->host.restartTimes()[size_t(options_.loops) - 1];
    end_frame_ = frameOf(end_us_);
  }
}

void Engine::lookAhead(uint64_t frame) {
  run_->runUntil(timeOfFrame(frame) + fade_frames_ * kMicrosecondsPerSecond / uint64_t(options_.sample_rate) + 1);
  updateEnd();
}

template <typename EndUs>
bool Engine::renderPieceOf(Run& run, Render& r, EndUs end_us) const {
  const std::vector<LoggedEvent>& events = run.log.events;
  if (end_us() != 0 && r.synth->framesRendered() >= frameOf(end_us())) return false;
  for (;;) {
    if (r.next_event == events.size()) {
      if (run.stopped()) return false;  // a fatal error: nothing plays on
      run.runUntil(run.host.now_us() + 100'000);
      continue;
    }
    const LoggedEvent& e = events[r.next_event++];
    switch (e.kind) {
      case LoggedEvent::Fm: r.synth->writeFm(e.time_us, e.a, e.b); break;
      case LoggedEvent::FmVolume: r.synth->writeFmVolume(e.time_us, e.b); break;
      case LoggedEvent::Beep: r.synth->beep(e.time_us); break;
      case LoggedEvent::Meter: break;
      case LoggedEvent::Drain: {
        // As the headless runner drains: to the pass's time, never past
        // the end.
        const uint64_t end = end_us();
        r.synth->renderUntil(end != 0 ? std::min(e.time_us, end) : e.time_us);
        r.synth->takeSamples(r.scratch);
        if (r.ready_at == r.ready.size()) r.ready.clear(), r.ready_at = 0;
        r.ready.insert(r.ready.end(), r.scratch.begin(), r.scratch.end());
        return true;
      }
    }
  }
}

bool Engine::renderPiece() {
  const bool rendered = renderPieceOf(*run_, *render_, [this] {
    updateEnd();
    return end_us_;
  });
  // Only with every channel heard: on some cores a mask reaches the chip.
  if (rendered && muted_ == 0 && solo_ == 0) keepSnapshot(*render_);
  return rendered;
}

void Engine::keepSnapshot(const Render& r) {
  const uint64_t frame = r.synth->framesRendered();
  std::lock_guard<std::mutex> lock(snapshots_mutex_);
  if (!snapshots_possible_) return;
  // About one a second: none within a second before it, nor after it.
  auto after = std::upper_bound(snapshots_.begin(), snapshots_.end(), frame,
                                [](uint64_t f, const Snapshot& s) { return f < s.frame; });
  const auto rate = uint64_t(options_.sample_rate);
  if ((after != snapshots_.begin() ? std::prev(after)->frame : 0) + rate > frame) return;
  if (after != snapshots_.end() && after->frame < frame + rate) return;
  Snapshot s{frame, r.next_event, r.synth->snapshot()};
  if (!s.synth) {
    snapshots_possible_ = false;  // this core's state cannot be copied: a seek renders from the start
    return;
  }
  snapshots_.insert(after, std::move(s));
}

void Engine::deliver(uint64_t target, int16_t* out) {
  Render& r = *render_;
  while (r.delivered < target) {
    const size_t ready = (r.ready.size() - r.ready_at) / 2;
    if (ready == 0) {
      if (!renderPiece()) break;
      continue;
    }
    const size_t n = size_t(std::min<uint64_t>(ready, target - r.delivered));
    if (out) {
      std::copy_n(r.ready.begin() + std::ptrdiff_t(r.ready_at), 2 * n, out);
      out += 2 * n;
    }
    r.ready_at += 2 * n;
    r.delivered += n;
  }
}

size_t Engine::render(int16_t* stereo, size_t frames) {
  const uint64_t from = position();
  lookAhead(from + frames);
  uint64_t target = from + frames;
  if (end_frame_ != 0) target = std::min(target, std::max(end_frame_, from));
  deliver(target, stereo);
  const size_t n = size_t(position() - from);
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
  // The last snapshot at or before frame (none: the start), unless the
  // render stands between it and frame already.
  std::unique_lock<std::mutex> lock(snapshots_mutex_);
  auto after = std::upper_bound(snapshots_.begin(), snapshots_.end(), frame,
                                [](uint64_t f, const Snapshot& s) { return f < s.frame; });
  const uint64_t base = after == snapshots_.begin() ? 0 : std::prev(after)->frame;
  const uint64_t at = position();
  if (!(at >= base && at <= frame)) {
    if (after == snapshots_.begin()) {
      lock.unlock();
      render_ = freshRender();
    } else {
      const Snapshot& s = *std::prev(after);
      auto r = std::make_unique<Render>();
      r->synth = s.synth->snapshot();
      r->next_event = s.next_event;
      r->delivered = s.frame;
      lock.unlock();
      render_ = std::move(r);
    }
    applyMask();
  }
  if (lock.owns_lock()) lock.unlock();
  if (frame < watch_frame_) watch_ = std::make_unique<Watch>();
  deliver(frame, nullptr);
}

void Engine::watch() const {
  Watch& w = *watch_;
  const std::vector<LoggedEvent>& events = run_->log.events;
  const uint64_t until_us = timeOfFrame(position());
  for (; w.next_event < events.size() && events[w.next_event].time_us < until_us; ++w.next_event) {
    const LoggedEvent& e = events[w.next_event];
    if (e.kind == LoggedEvent::Fm) w.registers[e.a] = e.b;
    if (e.kind == LoggedEvent::Meter) w.meters[e.a] = e.b;
  }
  watch_frame_ = position();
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
  watch();
  const auto& regs = watch_->registers;
  const uint8_t b = regs[opl::kKeyOnRegister + channel - 1], a = regs[opl::kFrequencyRegister + channel - 1];
  n.key_on = opl::keyOn(b);
  n.block = opl::block(b);
  n.fnum = opl::fNumber(b, a);
  return n;
}

int Engine::meter(int channel) const {
  if (channel < 1 || channel > kVuMeterCount) return 0;
  watch();
  return watch_->meters[size_t(channel)];
}

const uint8_t* Engine::pixels() const { return run_->pc().vga().pixels(); }

std::array<uint8_t, 48> Engine::palette() const { return paletteOf(run_->pc().vga()); }

std::unique_ptr<Engine::Run> Engine::newRun() const {
  return std::make_unique<Run>(*config_, options_.pass_rate, song_name_, image_);
}

Engine::Run& Engine::shownRun() {
  const uint64_t until_us = timeOfFrame(position());
  if (!shown_ || until_us < shown_until_us_) {
    shown_ = newRun();
    shown_->start();
  }
  // The program is deterministic: the same passes show the same screen.
  shown_->runUntil(until_us);
  shown_until_us_ = until_us;
  return *shown_;
}

const uint8_t* Engine::pixelsAtPosition() { return shownRun().pc().vga().pixels(); }

std::array<uint8_t, 48> Engine::paletteAtPosition() { return paletteOf(shownRun().pc().vga()); }

}  // namespace vorsel
