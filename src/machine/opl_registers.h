// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The chip's channel registers that the machine's side reads back (the
// synthesizer's masks, the MIDI capture, the stems, the library's notes),
// written down once. Channel q is 0 to 8:
//   A0+q  F-number bits 7-0
//   B0+q  - | - | KEY-ON | BLOCK(3) | F-number bits 9-8
//   BD    rhythm: AM depth | VIB depth | rhythm mode | five drum key-ons
#include <cstdint>

namespace vorsel::opl {

constexpr int kChannels = 9;
constexpr uint8_t kFrequencyRegister = 0xA0, kKeyOnRegister = 0xB0, kRhythmRegister = 0xBD;
constexpr uint8_t kKeyOnBit = 0x20;

constexpr bool isFrequencyRegister(int reg) { return reg >= kFrequencyRegister && reg < kFrequencyRegister + kChannels; }
constexpr bool isKeyOnRegister(int reg) { return reg >= kKeyOnRegister && reg < kKeyOnRegister + kChannels; }
// Of a key-on register's value, and with its frequency register's.
constexpr bool keyOn(uint8_t key_on_value) { return (key_on_value & kKeyOnBit) != 0; }
constexpr int block(uint8_t key_on_value) { return key_on_value >> 2 & 7; }
constexpr int fNumber(uint8_t key_on_value, uint8_t frequency_value) { return (key_on_value & 3) << 8 | frequency_value; }

}  // namespace vorsel::opl
