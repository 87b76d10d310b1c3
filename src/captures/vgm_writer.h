// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The card's FM register stream as a VGM file (version 1.51), for players
// that emulate the chip themselves. The card's chip: one YM3812 at 3579545 Hz
// (each write the command 0x5A register value at its sample) or one YMF262
// at 14318180 Hz (0x5E register value, its first bank), the waits between them in
// 44100 Hz samples (0x61 nnnn, 0x62 = 735, 0x63 = 882, 0x7n = n + 1), the
// same sample positions the machine's own synthesizer uses. The data end with
// 0x66, then a GD3 tag: the song's file name as the track, "Vorsel" as the
// system. Mixer writes and the console beep are not part of the chip, so a
// VGM file holds neither.
//
// Header (little-endian, 0x80 bytes):
//   0x00 "Vgm "  0x04 end of file - 0x04  0x08 version 0x151
//   0x14 GD3 tag - 0x14  0x18 total samples  0x1C loop offset - 0x1C (0: no
//   loop)  0x20 the loop's samples
//   0x34 data - 0x34 (0x4C)  0x50 YM3812 clock  0x5C YMF262 clock (one is 0)
#include <cstdint>
#include <string>

#include "captures/output_file.h"
#include "machine/card_events.h"
#include "machine/time_base.h"
#include "machine/sound_cards.h"

namespace vorsel {

class VgmWriter : public CardEventObserver {
 public:
  static constexpr uint32_t kVersion = 0x151;
  static constexpr uint32_t kHeaderBytes = 0x80;
  static constexpr uint32_t kYm3812ClockHz = 3579545;
  static constexpr uint32_t kYmf262ClockHz = 14318180;

  VgmWriter() = default;
  VgmWriter(const VgmWriter&) = delete;
  VgmWriter& operator=(const VgmWriter&) = delete;
  // Destroyed open, the file is abandoned: its name keeps what it held.

  // The file appears under its name when closed. chip: the card's FM chip,
  // which a player is to emulate.
  bool open(const std::string& path, OplChip chip, std::string& error);
  // FM writes only, in time order.
  void onCardEvent(const CardEvent& event) override;
  // The loop a player repeats begins at time_us: the waits reach it there,
  // and the next command is the loop's first.
  void markLoopStart(uint64_t time_us);
  // The run ends at end_us: a last wait up to it, the end command, the tag,
  // then the header with the totals, and with the loop marked before when
  // loop_whole (it ends at end_us).
  bool close(uint64_t end_us, const std::string& track_name, bool loop_whole, std::string& error);
  bool close(uint64_t end_us, const std::string& track_name, std::string& error) {
    return close(end_us, track_name, false, error);
  }

 private:
  void put(const uint8_t* bytes, size_t count);
  void waitUntil(uint64_t sample);

  OplChip chip_ = OplChip::Ym3812;
  OutputFile file_;
  uint64_t sample_ = 0;  // the position the waits so far reach
  uint64_t loop_offset_ = 0, loop_sample_ = 0;  // the loop's start; offset 0: none
};

// Samples since the start of the run of machine time t, as the synthesizer
// counts them.
// VGM waits count 44100 Hz samples whatever the player's rate: the card's
// output frames, one for one.
static_assert(kSampleRateHz == 44100);
constexpr uint64_t vgmSampleAt(uint64_t time_us) { return frameAt(time_us); }

}  // namespace vorsel
