// SPDX-License-Identifier: LGPL-2.1-or-later
#include "machine/virtual_pc.h"

#include "machine/command_interpreter.h"
#include "machine/time_base.h"

namespace vorsel {

// Ties the machine's devices to a host, whose clock stamps beeps and switches of core or card, and
// which is told of the end of a pass when the program polls for a key or the mouse's state. Sound
// goes to a synthesizer owned here or to the caller's sink, which must outlive the machine. The
// sound card is optional, so calls to it are guarded.
VirtualPc::VirtualPc(const MachineConfig& config, Host& host)
    : VirtualPc(config, host, std::make_unique<Synth>(config.opl_core, config.card_model), nullptr) {}

VirtualPc::VirtualPc(const MachineConfig& config, Host& host, AudioSink& audio)
    : VirtualPc(config, host, nullptr, &audio) {}

// Either own_synth or audio must be set. audio_ refers into own_synth_, which therefore has to be
// initialized first.
VirtualPc::VirtualPc(const MachineConfig& config, Host& host, std::unique_ptr<Synth> own_synth, AudioSink* audio)
    : config_(config),
      host_(host),
      own_synth_(std::move(own_synth)),
      audio_(audio ? *audio : *own_synth_),
      vga_(bus_),
      mouse_(config.mouse_present),
      opl_core_(config.opl_core),
      card_model_(config.card_model) {
  if (config_.card_present)
    card_ = std::make_unique<SoundCard>(bus_, config_.card_base, audio_, [this] { return host_.now_us(); },
                                        config_.card_model);
}

VirtualPc::~VirtualPc() = default;

float VirtualPc::clockSeconds() {
  const uint64_t now = host_.now_us();
  if (now == clock_us_) return clock_seconds_;
  clock_us_ = now;
  // The BIOS clock moves in whole ticks: at 1000000 us it has counted 18, which reads as about
  // 0.989 s.
  clock_seconds_ = config_.clock == ClockKind::Bios
                       ? float(double(biosTicksAt(now)) * double(kBiosTickDivisor) / double(kTimerInputHz))
                       : float(double(now) / 1e6);
  return clock_seconds_;
}

void VirtualPc::mouseInterrupt(MouseRegisters& registers) {
  if (registers.ax == 3) host_.endPass();
  mouse_.interrupt(registers);
}

int VirtualPc::readKey() {
  // Comes before the queue is looked at, so an empty poll ends the pass too.
  host_.endPass();
  if (keys_.empty()) return -1;
  uint8_t code = keys_.front();
  keys_.pop_front();
  return code;
}

void VirtualPc::runCommandInterpreter() {
  // The destructor ends real time on every way out, an exception included.
  struct RealTime {
    explicit RealTime(Host& host) : host(host) { host.beginRealTime(); }
    ~RealTime() { host.endRealTime(); }
    Host& host;
  } real_time(host_);
  const auto read_key = [this] { return readKey(); };
  if (config_.shell_allowed)
    runShellOnTextScreen(vga_, read_key, userShellPath(), dos_.currentDirectoryDescriptor());
  else
    refuseShellOnTextScreen(vga_, read_key, userShellPath(), "a headless run starts no shell without --allow-shell");
}

void VirtualPc::beep() {
  uint64_t t = host_.now_us();
  audio_.beep(t);
  if (observer_) observer_->onCardEvent({t, CardDevice::Beep, 0, 0});
}

void VirtualPc::handSong(const std::string& host_path) {
  std::string dos_path;
  // A path with no DOS form is handed over as the host's.
  handed_song_ = dos_.dosPathOf(host_path, dos_path) == dos::kOk ? dos_path : host_path;
}

void VirtualPc::switchOplCore(OplCore core) {
  audio_.switchCore(host_.now_us(), core);
  opl_core_ = core;
}

void VirtualPc::switchCardModel(CardModel model) {
  if (card_) card_->setModel(model);
  audio_.switchCard(host_.now_us(), model);
  card_model_ = model;
}

void VirtualPc::setCardObserver(CardEventObserver* observer) {
  // Kept here as well because beeps are reported without the card.
  observer_ = observer;
  if (card_) card_->setObserver(observer);
}

}  // namespace vorsel
