// SPDX-License-Identifier: LGPL-2.1-or-later
#include "machine/sound_card.h"

#include <utility>

#include "machine/synth.h"

namespace vorsel {
namespace {

// Offsets from the card's base port.
constexpr uint16_t kMixerIndexPort = 4;
constexpr uint16_t kMixerDataPort = 5;
constexpr uint16_t kFmAddressPort = 8;  // write: address latch, read: status
constexpr uint16_t kFmDataPort = 9;
constexpr uint16_t kPortCount = 16;

constexpr uint8_t kFmVolumeRegister = 0x26;

// FM timer registers.
constexpr uint8_t kTimer1Count = 2;
constexpr uint8_t kTimer2Count = 3;
constexpr uint8_t kTimerControl = 4;
//   register 4:  7 reset flags | 6 mask T1 | 5 mask T2 | 4-2 unused | 1 start T2 | 0 start T1
//   status:      7 IRQ | 6 T1 overflowed | 5 T2 overflowed | 4-0 unused:
//                bits 2-1 read as 1 on a YM3812 (the usual test for an OPL3
//                reads them), all as 0 on a YMF262
constexpr uint8_t kYm3812UnusedStatus = 0x06;
constexpr uint8_t kResetFlags = 0x80;
constexpr uint8_t kIrq = 0x80;
constexpr uint8_t kTimerFlag[2] = {0x40, 0x20};
constexpr uint8_t kTimerMask[2] = {0x40, 0x20};
constexpr uint8_t kTimerStart[2] = {0x01, 0x02};
constexpr uint64_t kTimerStepUs[2] = {80, 320};

}  // namespace

SoundCard::SoundCard(PortBus& bus, uint16_t base_port, AudioSink& audio, std::function<uint64_t()> now_us,
                     CardModel model)
    : bus_(bus), base_(base_port), audio_(audio), now_us_(std::move(now_us)), model_(model) {
  mixer_[kFmVolumeRegister] = Synth::kPowerOnFmVolume;
  bus_.attach(base_, base_ + kPortCount - 1, *this);
}

SoundCard::~SoundCard() { bus_.detach(*this); }

uint8_t SoundCard::readPort(uint16_t port) {
  const bool mixer = cardSpec(model_).has_mixer;
  switch (port - base_) {
    case kFmAddressPort: return status();
    case kMixerDataPort: return mixer ? mixer_[mixer_index_] : PortBus::kUndecodedValue;
    default: return PortBus::kUndecodedValue;
  }
}

void SoundCard::writePort(uint16_t port, uint8_t value) {
  const int offset = port - base_;
  if ((offset == kMixerIndexPort || offset == kMixerDataPort) && !cardSpec(model_).has_mixer) return;
  switch (offset) {
    case kFmAddressPort:
      fm_address_ = value;
      break;
    case kFmDataPort: {
      const uint64_t time_us = now_us_();
      if (fm_address_ == kTimer1Count) timer_count_[0] = value;
      if (fm_address_ == kTimer2Count) timer_count_[1] = value;
      if (fm_address_ == kTimerControl) writeTimerControl(value);
      audio_.writeFm(time_us, fm_address_, value);
      if (observer_) observer_->onCardEvent({time_us, CardDevice::Fm, fm_address_, value});
      break;
    }
    case kMixerIndexPort:
      mixer_index_ = value;
      break;
    case kMixerDataPort: {
      const uint64_t time_us = now_us_();
      mixer_[mixer_index_] = value;
      if (mixer_index_ == kFmVolumeRegister) audio_.writeFmVolume(time_us, value);
      if (observer_) observer_->onCardEvent({time_us, CardDevice::Mixer, mixer_index_, value});
      break;
    }
    default:
      break;
  }
}

// Latches the flags of the overflows that happened since the last look, under
// the mask in force then: a masked timer keeps counting but sets no flag.
void SoundCard::updateFlags() {
  const uint64_t now = bus_.bus_time_us();
  for (int i = 0; i < 2; ++i) {
    Timer& timer = timers_[i];
    if (!timer.running) continue;
    // The chip reloads the count at every overflow, so the timer keeps
    // overflowing with the same period.
    const uint64_t overflows = (now - timer.start_us) / timer.period_us;
    if (overflows > timer.overflows_seen && !(timer_control_ & kTimerMask[i])) flags_ |= kTimerFlag[i];
    timer.overflows_seen = overflows;
  }
}

uint8_t SoundCard::status() {
  updateFlags();
  const uint8_t unused_bits = cardSpec(model_).chip == OplChip::Ym3812 ? kYm3812UnusedStatus : 0;
  return (flags_ ? static_cast<uint8_t>(flags_ | kIrq) : 0) | unused_bits;
}

void SoundCard::writeTimerControl(uint8_t value) {
  updateFlags();
  if (value & kResetFlags) {
    // The other bits are ignored: masks and running timers stay as they were.
    flags_ = 0;
    return;
  }
  const uint64_t now = bus_.bus_time_us();
  for (int i = 0; i < 2; ++i) {
    Timer& timer = timers_[i];
    const bool start = value & kTimerStart[i];
    // Only a stopped timer loads its count; a running one keeps its phase.
    if (start && !timer.running) {
      timer.start_us = now;
      timer.period_us = (256 - timer_count_[i]) * kTimerStepUs[i];
      timer.overflows_seen = 0;
    }
    timer.running = start;
  }
  timer_control_ = value;
}

}  // namespace vorsel
