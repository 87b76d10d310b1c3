// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// What the card's and the synthesizer's tests share: a plain note on
// channel 0 (frameAt, the frame a time falls in, is the machine's own).
#include <cstdint>

#include "machine/time_base.h"

namespace vorsel {

// A simple audible note on channel 0, without its key-on.
constexpr uint8_t kNote[][2] = {{0x20, 0x01}, {0x23, 0x01}, {0x40, 0x10}, {0x43, 0x00}, {0x60, 0xF0},
                                {0x63, 0xF0}, {0x80, 0x77}, {0x83, 0x77}, {0xA0, 0x98}};
constexpr uint8_t kKeyOnReg = 0xB0, kKeyOnValue = 0x31;

}  // namespace vorsel
