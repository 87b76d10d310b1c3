// SPDX-License-Identifier: LGPL-2.1-or-later
#include "fm/fm_chip.h"

#include "state/program.h"

namespace vorsel {

namespace {
// Reaches the FM chip at FmBasePort + 8 and + 9 through writeFmRegister, on which the probe, the
// reset and the key-offs are built, and the mixer through its own port pair at + 4 and + 5.
uint16_t addressPort(const Program& p) { return uint16_t(p.FmBasePort + 8); }
uint16_t dataPort(const Program& p) { return uint16_t(p.FmBasePort + 9); }
}  // namespace

void writeFmRegister(Program& p, int16_t reg, int16_t value) {
  // The reads are the chip's settling delays; they cost bus time, which the
  // detection probe depends on.
  p.pc.out(addressPort(p), uint8_t(reg));
  for (int i = 0; i < 6; ++i) p.pc.in(addressPort(p));
  p.pc.out(dataPort(p), uint8_t(value));
  for (int i = 0; i < 34; ++i) p.pc.in(dataPort(p));
}

int16_t detectFmChip(Program& p) {
  writeFmRegister(p, 0x04, 0x60);
  writeFmRegister(p, 0x04, 0x80);
  uint8_t first_status = p.pc.in(addressPort(p));
  writeFmRegister(p, 0x02, 0xFF);
  writeFmRegister(p, 0x04, 0x21);
  // These 131 reads give timer 1, loaded with 0xFF and started by the write before, time to
  // overflow before its status is sampled.
  for (int i = 0; i <= 130; ++i) p.pc.in(addressPort(p));
  uint8_t second_status = p.pc.in(addressPort(p));
  writeFmRegister(p, 0x04, 0x60);
  writeFmRegister(p, 0x04, 0x80);
  return (first_status & 0xE0) == 0x00 && (second_status & 0xE0) == 0xC0 ? 1 : 0;
}

void resetFmChip(Program& p) {
  for (int reg = 1; reg <= 0xF5; ++reg) writeFmRegister(p, int16_t(reg), 0);
}

void silenceAllChannels(Program& p) {
  for (int channel = 0; channel <= 9; ++channel) writeFmRegister(p, int16_t(0xB0 + channel), 0);
}

void setFmVolume(Program& p, int16_t level) {
  p.pc.out(uint16_t(p.FmBasePort + 4), 0x26);
  // For a level of 0 to 15, times 17 copies it into both halves: 10 gives 170, 0xAA, left and
  // right alike.
  p.pc.out(uint16_t(p.FmBasePort + 5), uint8_t((level * 17) & 0xFF));
}

}  // namespace vorsel
