// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The twelve note codes: natural notes are the letters A-G (65-71), each
// sharp is its letter's code - 50. Within one block "C" lies a semitone
// above "B".
#include <cstdint>

namespace vorsel {

struct NoteInfo {
  int16_t code;
  const char* staffName;  // as drawn on the staff
  const char* vuName;     // three characters, as printed in the VU view
  uint16_t fNumber;
};

// Rising pitch within one block.
inline constexpr NoteInfo NoteTable[12] = {
    {17, "C#", "C# ", 0x16B}, {68, "D", "D  ", 0x181}, {18, "D#", "D# ", 0x198},
    {69, "E", "E  ", 0x1B0},  {70, "F", "F  ", 0x1CA}, {20, "F#", "F# ", 0x1E5},
    {71, "G", "G  ", 0x202},  {21, "G#", "G# ", 0x220}, {65, "A", "A  ", 0x241},
    {15, "A#", "A# ", 0x263}, {66, "B", "B  ", 0x287}, {67, "C", "C  ", 0x2AE},
};

// The table row of a note code, or nullptr for any other value.
inline const NoteInfo* findNote(int16_t code) {
  for (const NoteInfo& note : NoteTable)
    if (note.code == code) return &note;
  return nullptr;
}

}  // namespace vorsel
