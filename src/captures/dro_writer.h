// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The card's FM register stream as a DOSBox raw OPL capture, version 2.0,
// for the players that read DOSBox's captures. Its clock is the millisecond:
// a write at machine time t goes at millisecond floor(t / 1000), the delays
// between them as the short (1 to 256 ms) and long ((1 to 256) x 256 ms)
// delay codes. Only the registers that an OPL2 decodes are in the codemap;
// a write to any other (the chip reset zeroes every register from 01 to F5,
// and the key-off of a song's tenth channel lands on B9) changes nothing on
// the chip and is left out. Mixer writes and the console beep are not part
// of the chip either.
//
// Header (little-endian):
//   0x00 "DBRAWOPL"  0x08 version 2 (16 bits)  0x0A 0 (16 bits)
//   0x0C pairs that follow   0x10 length in ms
//   0x14 hardware: 0 OPL2, 2 OPL3 (the card's chip)
//   0x15 format 0 (interleaved)  0x16 compression 0
//   0x17 short delay code    0x18 long delay code
//   0x19 codemap length      0x1A codemap: the register of each code
// then pairs (code, value).
#include <array>
#include <cstdint>
#include <string>

#include "captures/output_file.h"
#include "machine/card_events.h"
#include "machine/sound_cards.h"

namespace vorsel {

class DroWriter : public CardEventObserver {
 public:
  static constexpr size_t kFixedHeaderBytes = 0x1A;
  // 01-04 and 08; the five operator groups at 00-05, 08-0D, 10-15; A0, B0
  // and C0 for channels 0-8; BD.
  static constexpr size_t kCodemapLength = 123;
  static constexpr uint8_t kShortDelayCode = kCodemapLength, kLongDelayCode = kCodemapLength + 1;
  // The codemap, and the code of each register (0xFF: not an OPL2 register).
  static const std::array<uint8_t, kCodemapLength>& codemap();
  static uint8_t codeOf(uint8_t reg);
  static constexpr uint8_t kHardwareOpl2 = 0, kHardwareOpl3 = 2;

  DroWriter() = default;
  DroWriter(const DroWriter&) = delete;
  DroWriter& operator=(const DroWriter&) = delete;
  // Destroyed open, the file is abandoned: its name keeps what it held.

  // The file appears under its name when closed. chip: the card's FM chip,
  // which a player is to emulate.
  bool open(const std::string& path, OplChip chip, std::string& error);
  // FM writes only, in time order.
  void onCardEvent(const CardEvent& event) override;
  // The run ends at end_us: a last delay up to it, then the header.
  bool close(uint64_t end_us, std::string& error);

 private:
  void pair(uint8_t code, uint8_t value);
  void delayUntil(uint64_t ms);

  OutputFile file_;
  uint64_t ms_ = 0;  // the position the delays so far reach
  uint64_t pairs_ = 0;
};

}  // namespace vorsel
