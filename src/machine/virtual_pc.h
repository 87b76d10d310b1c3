// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The virtual PC the program runs on: the port bus with the sound card and
// the VGA's DAC, the VGA screens, the mouse driver, the keyboard buffer, the
// clock and the DOS services. Program modules reach the machine only through
// this object, which holds no policy of the program.
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "machine/audio_sink.h"
#include "machine/card_events.h"
#include "machine/dos_files.h"
#include "machine/host.h"
#include "machine/mouse_driver.h"
#include "machine/port_bus.h"
#include "machine/sound_card.h"
#include "machine/synth.h"
#include "machine/vga.h"
#include "machine_face.h"

namespace vorsel {

// The time of day the program reads:
//   fine  machine time in seconds, to the microsecond
//   bios  the BIOS tick count as seconds: the timer chip's 1193182 Hz
//         divided by 65536, so steps of 65536 / 1193182 s (about 54.9 ms,
//         18.2 a second), the clock the original read
// Both start at 0 with the machine and never wrap at midnight.
enum class ClockKind { Fine, Bios };

struct MachineConfig {
  bool card_present = true;
  uint16_t card_base = 0x220;
  CardModel card_model = kDefaultCard;
  OplCore opl_core = OplCore::Nuked;
  ClockKind clock = ClockKind::Fine;
  bool mouse_present = true;
  // Whether FILE, DOS Shell starts the user's real shell. A headless run
  // started by a script has it only when asked for (--allow-shell): a
  // script is outside input, as a song is.
  bool shell_allowed = true;
  std::string command_tail;  // the words after the program name
};

class VirtualPc final : public Machine {
 public:
  // The card's output goes to the machine's own Synth (the headless runner
  // renders it on the virtual clock) or to a frontend's sink.
  VirtualPc(const MachineConfig& config, Host& host);
  VirtualPc(const MachineConfig& config, Host& host, AudioSink& audio);
  ~VirtualPc();
  VirtualPc(const VirtualPc&) = delete;
  VirtualPc& operator=(const VirtualPc&) = delete;

  // Ports (1 us of bus time each).
  uint8_t in(uint16_t port) override { return bus_.in(port); }
  void out(uint16_t port, uint8_t value) override { bus_.out(port, value); }

  Vga& vga() override { return vga_; }

  // Interrupt 0x33. A position poll (service 3) ends a pass first.
  void mouseInterrupt(MouseRegisters& registers) override;
  MouseDriver& mouse() { return mouse_; }

  // The next waiting DOS key code, or -1 when none waits. Ends a pass.
  int readKey() override;
  void pushKey(uint8_t code) { keys_.push_back(code); }
  bool keyWaiting() const { return !keys_.empty(); }

  // Machine time in microseconds.
  uint64_t now_us() { return host_.now_us(); }
  // The program's clock, as config().clock says. Read many times a pass
  // (every VU meter twice): converted only when the time moved.
  float clockSeconds() override;

  // The DOS services the program sees: the host's file system, or the
  // services a frontend put in its place (serveFilesFrom).
  DosServices& dos() override { return files_ ? *files_ : dos_; }
  DosFiles& hostFiles() { return dos_; }
  // From now on the program's files come from these services (the library's
  // one song in memory), which must outlive the machine's use of them.
  void serveFilesFrom(DosServices& files) { files_ = &files; }
  // The command interpreter (the user's $SHELL, in the DOS current
  // directory of the host's files) on the text screen, keys
  // forwarded, until the user leaves it. A shell that cannot be started is
  // reported on the text screen and a key awaited. Machine time follows real
  // time meanwhile.
  void runCommandInterpreter() override;
  const std::string& commandTail() const override { return config_.command_tail; }
  // The console beep: 800 Hz for 250 ms, mixed into the card's output.
  void beep() override;
  // A song a frontend hands over (a file dropped on the window), by its
  // host path; the program takes it, as a DOS path, at its next main-loop
  // pass. The newest one waits; one the DOS services cannot name is handed
  // over as it is.
  void handSong(const std::string& host_path);
  std::optional<std::string> takeHandedSong() override {
    if (!handed_song_) return std::nullopt;
    return std::exchange(handed_song_, std::nullopt);
  }
  // A frontend's request (F12 in the window, a script's opl event): the
  // sound comes from another OPL emulator core from now on, which takes
  // over the card's registers, with no gap.
  void switchOplCore(OplCore core);
  OplCore oplCore() const { return opl_core_; }
  // A frontend's request (F11 in the window, a script's card event): another
  // model of card from now on, its chip taking over the registers as they
  // stand, with no gap. Without a card, only the model to report changes.
  void switchCardModel(CardModel model);
  CardModel cardModel() const { return card_model_; }
  // Called by the program when its song restarts at the end-of-song code;
  // passed on to the frontend (Host::songRestarted), nothing else.
  void markSongRestart() override { host_.songRestarted(); }

  // Fatal errors: the program announces the status it will end with, so that
  // a run stopped from outside while the message shows ends with it too.
  void announceFatalError(int exit_status) override { fatal_status_ = exit_status; }
  bool fatalErrorShown() const { return fatal_status_ != 0; }
  int pendingExitStatus() const { return fatal_status_; }

  const MachineConfig& config() const { return config_; }
  PortBus& bus() { return bus_; }
  // The machine's own synthesizer; only for a machine built without a sink.
  Synth& synth() { return *own_synth_; }
  SoundCard* card() { return card_.get(); }
  void setCardObserver(CardEventObserver* observer);

 private:
  VirtualPc(const MachineConfig& config, Host& host, std::unique_ptr<Synth> own_synth, AudioSink* audio);

  MachineConfig config_;
  Host& host_;
  PortBus bus_;
  std::unique_ptr<Synth> own_synth_;
  AudioSink& audio_;
  std::unique_ptr<SoundCard> card_;
  Vga vga_;
  MouseDriver mouse_;
  std::deque<uint8_t> keys_;
  DosFiles dos_;
  DosServices* files_ = nullptr;
  CardEventObserver* observer_ = nullptr;
  std::optional<std::string> handed_song_;
  uint64_t clock_us_ = 0;
  float clock_seconds_ = 0.0f;
  int fatal_status_ = 0;
  OplCore opl_core_;
  CardModel card_model_;
};

}  // namespace vorsel
