// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The only code that touches the sound card's ports.
//
// FM registers the program writes (channel q = 0..8, operator offset op):
//   0x01-0xF5   all zeroed by resetFmChip
//   0x02, 0x04  timer 1 count, timer control (detection probe only)
//   0x20+op     AM | VIB | EG | KSR | MULT(4)       0x40+op  KSL(2) | TL(6)
//   0x60+op     AR(4) | DR(4)                        0x80+op  SL(4) | RR(4)
//   0xA0+q      F-number bits 7-0
//   0xB0+q      - | - | KEY-ON | BLOCK(3) | F-number bits 9-8
//   0xC0+q      FB(3) | CON                          0xE0+op  waveform
// Mixer register 0x26 (Sound Blaster Pro layout): left level(4) | right level(4)
#include <cstdint>

namespace vorsel {

struct Program;

constexpr uint16_t kFirstCardBase = 0x210, kLastCardBase = 0x280, kCardBaseStep = 0x10;

void writeFmRegister(Program& p, int16_t reg, int16_t value);
int16_t detectFmChip(Program& p);
void resetFmChip(Program& p);
void silenceAllChannels(Program& p);
void setFmVolume(Program& p, int16_t level);

}  // namespace vorsel
