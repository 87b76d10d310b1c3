// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// A Sound Blaster compatible card on the port bus:
//   base+4  mixer index (write)        base+5  mixer data (read/write)
//   base+8  FM address (write) / status (read)
//   base+9  FM data (write)
// The card keeps the OPL2 timer and status logic itself, measured in bus
// time, so a detection probe behaves as on the real card:
//   register 2  timer 1 count (80 us steps)   register 3  timer 2 count (320 us)
//   register 4  bit 7 reset flags | bit 6 mask T1 | bit 5 mask T2 |
//               bit 1 start T2 | bit 0 start T1
//   status      bit 7 IRQ | bit 6 T1 overflowed | bit 5 T2 overflowed
//   status      bits 2-1 read as 1 on a YM3812, bits 4-0 as 0 on a YMF262
// Every completed data write (to base+9 with the latched address, or base+5
// with the latched mixer index) goes to the audio sink with its time stamp
// and to the observer. A card model without a mixer (sound_cards.h) does not
// decode base+4 and base+5: its writes go nowhere and reads give 0xFF, the
// mixer's registers staying as they were.
#include <cstdint>
#include <functional>

#include "machine/card_events.h"
#include "machine/port_bus.h"
#include "machine/audio_sink.h"

namespace vorsel {

class SoundCard : public PortDevice {
 public:
  // now_us gives the machine time used to stamp writes; the timers read the
  // bus's own time.
  SoundCard(PortBus& bus, uint16_t base_port, AudioSink& audio, std::function<uint64_t()> now_us,
            CardModel model = kDefaultCard);
  ~SoundCard() override;

  uint8_t readPort(uint16_t port) override;
  void writePort(uint16_t port, uint8_t value) override;

  void setObserver(CardEventObserver* observer) { observer_ = observer; }
  uint16_t basePort() const { return base_; }
  // Another model of card in the same slot, with the same register contents;
  // the audio sink is told separately (AudioSink::switchCard).
  void setModel(CardModel model) { model_ = model; }
  CardModel model() const { return model_; }

 private:
  struct Timer {
    uint64_t start_us = 0;
    uint64_t period_us = 1;      // (256 - count) steps, fixed when started
    uint64_t overflows_seen = 0;  // since start_us, as of the last look
    bool running = false;
  };
  uint8_t status();
  void updateFlags();
  void writeTimerControl(uint8_t value);

  PortBus& bus_;
  uint16_t base_;
  AudioSink& audio_;
  std::function<uint64_t()> now_us_;
  CardModel model_;
  CardEventObserver* observer_ = nullptr;
  uint8_t fm_address_ = 0, mixer_index_ = 0;
  uint8_t timer_count_[2] = {0, 0};
  uint8_t timer_control_ = 0;
  uint8_t flags_ = 0;  // status bits 6 and 5, latched until reset
  Timer timers_[2];
  uint8_t mixer_[256] = {};
};

}  // namespace vorsel
