// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// What the card reports to whoever records it (the I/O log, exporters).
#include <cstdint>

namespace vorsel {

enum class CardDevice { Fm, Mixer, Beep };

struct CardEvent {
  uint64_t time_us;  // machine time of the completed write
  CardDevice device;
  uint8_t reg;       // latched FM or mixer register; 0 for a beep
  uint8_t value;     // 0 for a beep
};

class CardEventObserver {
 public:
  virtual ~CardEventObserver() = default;
  virtual void onCardEvent(const CardEvent& event) = 0;
};

}  // namespace vorsel
