// SPDX-License-Identifier: LGPL-2.1-or-later
#include "machine/sound_cards.h"

namespace vorsel {
namespace {

// cardSpec indexes this table with the enum's value and checks no range, so the rows must stay in
// the order of CardModel.
constexpr CardSpec kCards[] = {
    {"sb2", "Sound Blaster 2.0 (OPL2)", OplChip::Ym3812, false},
    {"sbpro", "Sound Blaster Pro (OPL2)", OplChip::Ym3812, true},
    {"sb16", "Sound Blaster 16 (OPL3)", OplChip::Ymf262, true},
};
constexpr int kCardCount = int(sizeof kCards / sizeof kCards[0]);

}  // namespace

const CardSpec& cardSpec(CardModel model) { return kCards[int(model)]; }

// On an unknown name model is left untouched.
bool parseCardModel(const std::string& name, CardModel& model) {
  for (int i = 0; i < kCardCount; ++i)
    if (name == kCards[i].name) return model = CardModel(i), true;
  return false;
}

// The last row wraps to the first: (2 + 1) % 3 = 0.
CardModel nextCardModel(CardModel model) { return CardModel((int(model) + 1) % kCardCount); }

std::vector<CardModel> cardModels() {
  std::vector<CardModel> models;
  for (int i = 0; i < kCardCount; ++i) models.push_back(CardModel(i));
  return models;
}

const char* cardModelChoices() {
  // Built once and kept for the whole run, so the returned pointer stays valid.
  static const std::string choices = [] {
    std::string text;
    for (int i = 0; i < kCardCount; ++i)
      text += (i == 0 ? "" : i + 1 == kCardCount ? " or " : ", ") + std::string(kCards[i].name);
    return text;
  }();
  return choices.c_str();
}

uint8_t chipRegisterValue(OplChip chip, const std::array<uint8_t, 256>& registers, uint8_t reg) {
  const uint8_t value = registers[reg];
  if (chip != OplChip::Ym3812 || reg < kFirstWaveformRegister || reg > kLastWaveformRegister) return value;
  // With the enable bit set, a stored 0x07 plays as waveform 3; with it clear, as 0, while
  // registers still holds 0x07 for a later enable.
  return (registers[kWaveformEnableRegister] & kWaveformEnable) ? value & 0x03 : 0;
}

}  // namespace vorsel
