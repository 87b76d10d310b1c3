// SPDX-License-Identifier: LGPL-2.1-or-later
// libadplug's three OPL cores as the synthesizer drives them.
#include "machine/opl_emulators.h"

#include <adplug/emuopl.h>
#include <adplug/wemuopl.h>
extern "C" {
#include <adplug/nukedopl.h>
}

#include <type_traits>

#include "machine/time_base.h"

namespace vorsel {
namespace {

// Nuked OPL3 driven directly: libadplug's CNemuopl wrapper only offers the
// buffered write, which spaces a burst of writes two chip samples apart and so
// would apply them after their time stamps. The chip starts in OPL2 mode.
class NukedEmulator final : public OplEmulator {
 public:
  NukedEmulator() : chip_(std::make_unique<opl3_chip>()) { OPL3_Reset(chip_.get(), kSampleRateHz); }
  void write(uint8_t reg, uint8_t value) override {
    OPL3_WriteReg(chip_.get(), reg, value);
    // A write to C0 sets the channel's output enables afresh.
    if (audible_ != kEveryChannel) applyMask();
  }
  void render(int16_t* stereo, int frames) override { OPL3_GenerateStream(chip_.get(), stereo, frames); }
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

// MAME's YM3812. CEmuopl starts as a dual OPL2 whose stereo output puts chip 0
// left and the idle chip 1 right; as a single OPL2 it copies one chip to both.
class Ym3812Emulator final : public OplEmulator {
 public:
  Ym3812Emulator() : chip_(kSampleRateHz, true, true) {
    chip_.settype(Copl::TYPE_OPL2);
    chip_.init();
    chip_.write(kWaveformEnableRegister, kWaveformEnable);
  }
  // The chip's own waveform enable stays set: the card model has already
  // decided what each waveform register holds (chipRegisterValue).
  void write(uint8_t reg, uint8_t value) override {
    chip_.write(reg, reg == kWaveformEnableRegister ? value | kWaveformEnable : value);
  }
  void render(int16_t* stereo, int frames) override { chip_.update(stereo, frames); }
  // Measured on the bundled songs (RMS of their first 20 s and minute): at
  // 0.5 MAME's core plays from 0.1 dB quieter to 1.6 dB louder than Nuked,
  // by instrument; 0.46 centres that spread, to within 0.85 dB either way.
  // DOSBox's core is within 0.1 dB of Nuked as it is.
  float level() const override { return 0.46f; }

 private:
  CEmuopl chip_;
};

// DOSBox's OPL ("woody"), in OPL2 mode.
class DosboxEmulator final : public OplEmulator {
 public:
  DosboxEmulator() : chip_(kSampleRateHz, true, true) {}
  void write(uint8_t reg, uint8_t value) override { chip_.write(reg, value); }
  void render(int16_t* stereo, int frames) override { chip_.update(stereo, frames); }
  // Its state holds no pointer into itself (its waveform pointers point
  // into tables it shares with every chip).
  std::unique_ptr<OplEmulator> clone() const override { return std::make_unique<DosboxEmulator>(*this); }

 private:
  CWemuopl chip_;
};

}  // namespace

std::unique_ptr<OplEmulator> makeOplEmulator(OplCore core) {
  switch (core) {
    case OplCore::Ym3812: return std::make_unique<Ym3812Emulator>();
    case OplCore::Dosbox: return std::make_unique<DosboxEmulator>();
    case OplCore::Nuked: break;
  }
  return std::make_unique<NukedEmulator>();
}

}  // namespace vorsel
