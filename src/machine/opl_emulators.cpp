// SPDX-License-Identifier: LGPL-2.1-or-later
// libadplug's three OPL cores as the synthesizer drives them.
#include "machine/opl_emulators.h"

#include <adplug/wemuopl.h>
extern "C" {
#include <adplug/fmopl.h>
// Declared by fmopl.h only where the YM3812 is built, as in fmopl.c itself.
void YM3812UpdateOne(FM_OPL* chip, INT16* buffer, int length);
}

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <type_traits>

#include "machine/nuked_opl3.h"
#include "machine/time_base.h"

namespace vorsel {
namespace {

// Nuked OPL3 driven directly: libadplug's CNemuopl wrapper only offers the
// buffered write, which spaces a burst of writes two chip samples apart and so
// would apply them after their time stamps. The chip starts in OPL2 mode.
// Its code is libadplug's, in a copy of our own (nuked_opl3.cpp) whose
// generate step skips the second register bank, which these 8-bit register
// numbers never reach, and the envelopes that are off.
class NukedEmulator final : public OplEmulator {
  using opl3_chip = nuked::opl3_chip;
  using opl3_slot = nuked::opl3_slot;
  using opl3_channel = nuked::opl3_channel;

 public:
  explicit NukedEmulator(int rate_hz) : chip_(std::make_unique<opl3_chip>()) { nuked::OPL3_Reset(chip_.get(), uint32_t(rate_hz)); }
  void write(uint8_t reg, uint8_t value) override {
    nuked::OPL3_WriteReg(chip_.get(), reg, value);
    // A write to C0 sets the channel's output enables afresh.
    if (audible_ != kEveryChannel) applyMask();
  }
  void render(int16_t* stereo, int frames) override { nuked::OPL3_GenerateStream(chip_.get(), stereo, frames); }
  bool maskChannels(uint16_t audible) override {
    audible_ = audible;
    applyMask();
    return true;
  }
  // The chip's pointers all point into the chip (its channels, slots and
  // constants): the copy's point to the same places in the copy.
  std::unique_ptr<OplEmulator> clone() const override {
    auto copy = std::unique_ptr<NukedEmulator>(new NukedEmulator(*chip_, audible_));
    const auto* from = reinterpret_cast<const char*>(chip_.get());
    auto* to = reinterpret_cast<char*>(copy->chip_.get());
    auto relocate = [from, to](auto*& pointer) {
      const auto* at = reinterpret_cast<const char*>(pointer);
      if (at >= from && at < from + sizeof(opl3_chip))
        pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(to + (at - from));
    };
    for (opl3_slot& slot : copy->chip_->slot) {
      relocate(slot.channel);
      relocate(slot.chip);
      relocate(slot.mod);
      relocate(slot.trem);
    }
    for (opl3_channel& channel : copy->chip_->channel) {
      for (opl3_slot*& slot : channel.slots) relocate(slot);
      relocate(channel.pair);
      relocate(channel.chip);
      for (int16_t*& out : channel.out) relocate(out);
    }
    return copy;
  }
  // An operator whose envelope has reached "off" stays there until a key-on
  // (a write); all 36 are looked at, the OPL3 half included.
  bool provablySilent() const override {
    constexpr uint8_t kEnvelopeOff = 0;
    for (const opl3_slot& slot : chip_->slot)
      if (slot.eg_gen != kEnvelopeOff || slot.key != 0) return false;
    return true;
  }

 private:
  static constexpr uint16_t kEveryChannel = 0x1FF;
  NukedEmulator(const opl3_chip& chip, uint16_t audible)
      : chip_(std::make_unique<opl3_chip>(chip)), audible_(audible) {}
  // The mixer adds each channel's output ANDed with these enables, which in
  // OPL2 mode are otherwise always all ones.
  void applyMask() {
    for (int q = 0; q < 9; ++q) {
      const uint16_t enable = (audible_ >> q & 1) ? 0xFFFF : 0;
      chip_->channel[q].cha = chip_->channel[q].chb = enable;
    }
  }

  std::unique_ptr<opl3_chip> chip_;
  uint16_t audible_ = kEveryChannel;
};

// MAME's YM3812 (libadplug's fmopl), driven as libadplug's CEmuopl drives it
// as a single OPL2 (its first chip, each sample copied to both sides), but
// holding the chip itself, so that its state can be copied.
//
// fmopl keeps state beside its chips that every chip in the process shares:
// a count of its chips for its tables, and the last-rendered chip's channel
// and LFO pointers. So every use of a chip holds one lock: two songs render
// in two threads as each alone.
class Ym3812Emulator final : public OplEmulator {
 public:
  explicit Ym3812Emulator(int rate_hz) : rate_hz_(rate_hz) {
    std::lock_guard<std::mutex> lock(sharedLock());
    chip_ = createChip(rate_hz);
    // As CEmuopl's construction and its init() after settype(): two resets
    // after the one of creation.
    OPLResetChip(chip_);
    OPLResetChip(chip_);
    writeChip(kWaveformEnableRegister, kWaveformEnable);
  }
  ~Ym3812Emulator() override {
    std::lock_guard<std::mutex> lock(sharedLock());
    OPLDestroy(chip_);
  }
  Ym3812Emulator(const Ym3812Emulator&) = delete;
  Ym3812Emulator& operator=(const Ym3812Emulator&) = delete;
  // The chip's own waveform enable stays set: the card model has already
  // decided what each waveform register holds (chipRegisterValue).
  void write(uint8_t reg, uint8_t value) override {
    std::lock_guard<std::mutex> lock(sharedLock());
    writeChip(reg, reg == kWaveformEnableRegister ? value | kWaveformEnable : value);
  }
  void render(int16_t* stereo, int frames) override {
    {
      std::lock_guard<std::mutex> lock(sharedLock());
      YM3812UpdateOne(chip_, stereo, frames);
    }
    for (int i = frames - 1; i >= 0; --i) stereo[2 * i] = stereo[2 * i + 1] = stereo[i];
  }
  // Measured on the bundled songs (RMS of their first 20 s and minute): at
  // 0.5 MAME's core plays from 0.1 dB quieter to 1.6 dB louder than Nuked,
  // by instrument; 0.46 centres that spread, to within 0.85 dB either way.
  // DOSBox's core is within 0.1 dB of Nuked as it is.
  float level() const override { return 0.46f; }
  // The chip is one block, its state and then its channels: the copy is a
  // chip of its own (created, so that the shared tables count it) holding
  // the same bytes, its pointers into the block moved into its own. Those
  // into fmopl's shared tables (waves, LFO, the outputs) stay. fmopl also
  // keeps the last-rendered chip's LFO depth tables process-wide and reads
  // them afresh only when another chip renders; the program never sets the
  // depth bits (register BD's 6 and 7 stay 0), so that never shows.
  std::unique_ptr<OplEmulator> clone() const override {
    std::lock_guard<std::mutex> lock(sharedLock());
    auto copy = std::unique_ptr<Ym3812Emulator>(new Ym3812Emulator(createChip(rate_hz_), rate_hz_));
    std::memcpy(static_cast<void*>(copy->chip_), chip_, kChipBytes);
    const auto* from = reinterpret_cast<const char*>(chip_);
    auto* to = reinterpret_cast<char*>(copy->chip_);
    auto relocate = [from, to](auto*& pointer) {
      const auto* at = reinterpret_cast<const char*>(pointer);
      if (at >= from && at < from + kChipBytes)
        pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(to + (at - from));
    };
    FM_OPL& chip = *copy->chip_;
    relocate(chip.P_CH);
    relocate(chip.ams_table);
    relocate(chip.vib_table);
    for (int c = 0; c < chip.max_ch; ++c) {
      OPL_CH& channel = chip.P_CH[c];
      relocate(channel.connect1);
      relocate(channel.connect2);
      for (OPL_SLOT& slot : channel.SLOT) {
        relocate(slot.AR);
        relocate(slot.DR);
        relocate(slot.RR);
        relocate(slot.wavetable);
      }
    }
    return copy;
  }

 private:
  static constexpr int kClockHz = 3579545;
  // What OPLCreate allocates for a YM3812: the state and nine channels.
  static constexpr size_t kChipBytes = sizeof(FM_OPL) + 9 * sizeof(OPL_CH);
  Ym3812Emulator(FM_OPL* chip, int rate_hz) : chip_(chip), rate_hz_(rate_hz) {}
  static std::mutex& sharedLock() {
    static std::mutex lock;
    return lock;
  }
  static FM_OPL* createChip(int rate_hz) {
    FM_OPL* chip = OPLCreate(OPL_TYPE_YM3812, kClockHz, rate_hz);
    // Out of memory, as a failed new would end (the audio worklet's build
    // has no exceptions).
    if (!chip) {
#if defined(__cpp_exceptions)
      throw std::bad_alloc();
#else
      std::abort();
#endif
    }
    return chip;
  }
  void writeChip(uint8_t reg, uint8_t value) {
    OPLWrite(chip_, 0, reg);
    OPLWrite(chip_, 1, value);
  }

  FM_OPL* chip_;
  int rate_hz_;
};

// DOSBox's OPL ("woody"), in OPL2 mode. Beside each chip, libadplug keeps
// state that every chip in the process shares: tables for the sample rate
// (the frequency factors, the envelopes' time base), set up whenever a chip
// is made, and scratch buffers that a render fills. So every use of a chip
// holds one lock, and one made or used at another rate since sets the
// tables up again for this chip's rate first (by making a chip of it): two
// songs at two rates, or in two threads, sound as each alone.
class DosboxEmulator final : public OplEmulator {
 public:
  explicit DosboxEmulator(int rate_hz) : rate_hz_(rate_hz) {
    std::lock_guard<std::mutex> lock(sharedLock());
    chip_ = std::make_unique<CWemuopl>(rate_hz, true, true);
    tablesRate() = rate_hz;
  }
  void write(uint8_t reg, uint8_t value) override {
    std::lock_guard<std::mutex> lock(sharedLock());
    useOwnRate();
    chip_->write(reg, value);
  }
  void render(int16_t* stereo, int frames) override {
    std::lock_guard<std::mutex> lock(sharedLock());
    useOwnRate();
    chip_->update(stereo, frames);
  }
  // Its state holds no pointer into itself (its waveform pointers point
  // into tables it shares with every chip).
  std::unique_ptr<OplEmulator> clone() const override {
    std::lock_guard<std::mutex> lock(sharedLock());
    return std::unique_ptr<OplEmulator>(new DosboxEmulator(*chip_, rate_hz_));
  }

 private:
  DosboxEmulator(const CWemuopl& chip, int rate_hz) : rate_hz_(rate_hz), chip_(std::make_unique<CWemuopl>(chip)) {}
  static std::mutex& sharedLock() {
    static std::mutex lock;
    return lock;
  }
  // The rate the shared tables are set up for (under the lock).
  static int& tablesRate() {
    static int rate_hz = 0;
    return rate_hz;
  }
  void useOwnRate() {
    if (tablesRate() == rate_hz_) return;
    CWemuopl tables_for(rate_hz_, true, true);
    tablesRate() = rate_hz_;
  }

  int rate_hz_;
  std::unique_ptr<CWemuopl> chip_;
};

}  // namespace

std::unique_ptr<OplEmulator> makeOplEmulator(OplCore core, int rate_hz) {
  switch (core) {
    case OplCore::Ym3812: return std::make_unique<Ym3812Emulator>(rate_hz);
    case OplCore::Dosbox: return std::make_unique<DosboxEmulator>(rate_hz);
    case OplCore::Nuked: break;
  }
  return std::make_unique<NukedEmulator>(rate_hz);
}

}  // namespace vorsel
