// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The Sound Blaster models the machine can carry. The model decides how its
// FM chip takes the program's writes, whichever emulator core renders it:
//
//   model  card                   FM chip             mixer (base+4, base+5)
//   sb2    Sound Blaster 2.0      YM3812 (OPL2)       none
//   sbpro  Sound Blaster Pro      2 x YM3812 (OPL2)   CT1345, register 0x26 FM
//   sb16   Sound Blaster 16       YMF262 (OPL3)       CT1745, register 0x26 FM
//
// YM3812: the waveform registers E0-F5 act only while bit 5 of register 01
// (waveform select enable) is set; while it is clear every operator plays a
// sine, whatever E0-F5 hold. Status bits 2-1 read as 1.
// YMF262: register 01 has no enable bit, so waveforms 0-3 act as written;
// status bits 4-0 read as 0. Its OPL3-only registers (the second bank with
// 0x104 and 0x105, waveforms 4-7, the stereo bits of C0-C8) sit behind the
// second bank's ports, base+2 and base+3, which the program never uses: at
// base+8 and base+9 the chip is in its OPL2 mode.
// The two YM3812s of the Sound Blaster Pro both take the writes to base+8
// and base+9, so they sound as one chip on both sides.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vorsel {

enum class OplChip { Ym3812, Ymf262 };
enum class CardModel { Sb2, SbPro, Sb16 };

struct CardSpec {
  const char* name;   // as on the command line: "sb2"
  const char* title;  // "Sound Blaster 2.0 (OPL2)"
  OplChip chip;
  bool has_mixer;
};

// The card a user of the original most likely had (FIDELITY.md says why).
constexpr CardModel kDefaultCard = CardModel::Sb16;

const CardSpec& cardSpec(CardModel model);
// Parses "sb2", "sbpro", "sb16"; false for anything else.
bool parseCardModel(const std::string& name, CardModel& model);
// sb2, sbpro, sb16, then sb2 again: F11's order.
CardModel nextCardModel(CardModel model);
// "sb2, sbpro or sb16", for messages, from the same table.
const char* cardModelChoices();
// Every model, in the table's order: the web page's list.
std::vector<CardModel> cardModels();

//   register 01   bit 5: waveform select enable (YM3812 only)
//   E0-F5         bits 1-0: the operator's waveform (0 sine, 1 half sine,
//                 2 absolute sine, 3 quarter sine)
constexpr uint8_t kWaveformEnableRegister = 0x01;
constexpr uint8_t kWaveformEnable = 0x20;
constexpr int kFirstWaveformRegister = 0xE0, kLastWaveformRegister = 0xF5;

// The value register reg must have on an emulator core that plays every
// waveform register as written (each core is driven so), for the chip to
// sound as `chip` with its registers as last written.
uint8_t chipRegisterValue(OplChip chip, const std::array<uint8_t, 256>& registers, uint8_t reg);

}  // namespace vorsel
