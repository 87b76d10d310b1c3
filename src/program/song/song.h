// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The song model and the layout of a .VSL file (all values little-endian):
//
//   offset        size  field
//   0             6     magic "Vorsel"
//   6             4     version, IEEE-754 float (newest accepted: 1.11)
//   10            2     channelCount C, signed
//   12            16C   C instruments, channel 1 first
//   12+16C        2     notesPerChannel N, signed
//   14+16C        2C    enabled flags, channel 1 first
//   14+18C        rest  note data, signed 16-bit entries row by row;
//                       the file's last byte is not used
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vorsel {

struct Program;

inline constexpr char kSongMagic[] = "Vorsel";
constexpr int kSongMagicBytes = 6;
constexpr float kMaxSongVersion = 1.11f;
constexpr int kNoteChunkBytes = 2000;
constexpr int kMaxNoteStreamEntries = 32767;
constexpr int kMaxSongChannels = 10;  // the views' columns; the chip has nine
constexpr int kFmChannels = 9;
// The longest file whose every byte the loader may use: the largest header,
// a full note stream and the unused last byte. Beyond it lie only bytes the
// loader ignores, so it reads no further, however long the file.
constexpr uint32_t kLongestUsefulSongFileBytes =
    14 + 18 * kMaxSongChannels + 2 * kMaxNoteStreamEntries + 1;

// Song codes; the operand is the channel's next entry.
constexpr int16_t kCodeFeedback = 250;   // operand: value + 300
constexpr int16_t kCodeEndOfSong = 251;
constexpr int16_t kCodeWaveform = 252;   // operand: value + 300
constexpr int16_t kCodeLength = 253;     // operand: hundredths of a second
constexpr int16_t kCodeOctave = 254;     // operand: block
constexpr int16_t kCodeRest = 255;       // operand: hundredths of a second
constexpr int16_t kOperandBias = 300;

constexpr int16_t kPhaseReading = 0, kPhaseSounding = 1, kPhaseResting = 2;

// Failures of loadSong. The original had only the first three; the others
// mend files that would have stopped it with the unexpected-error screen.
constexpr int16_t kLoadMissing = -1;      // missing, unreadable or under 2 bytes
constexpr int16_t kLoadBadMagic = -2;
constexpr int16_t kLoadTooNew = -3;       // version above 1.11, or not a finite number
constexpr int16_t kLoadTruncated = -4;    // ends before its note data
constexpr int16_t kLoadBadShape = -5;     // C outside 1-10, N < 1, (C+1)N > 32767

struct Instrument {
  int16_t carrierCharacter, carrierLevel, carrierAttackDecay, carrierSustainRelease;
  int16_t modulatorCharacter, modulatorLevel, modulatorAttackDecay, modulatorSustainRelease;
};
constexpr int kInstrumentBytes = 16;

struct SongHeader {
  float version = 0.0f;
  int16_t channelCount = 0;
  int16_t notesPerChannel = 0;
  bool operator==(const SongHeader&) const = default;
};

struct ChannelState {
  int16_t enabled = 0;
  float noteLength = 0.0f;
  int16_t position = 0;
  float endTime = 0.0f;
  int16_t octave = 0;
  int16_t waveform = 0;
  int16_t restPending = 0;
  int16_t phase = kPhaseReading;
  int16_t waitOver = 0;
  float tempoFactor = 0.0f;
  int16_t muted = 0;
  bool operator==(const ChannelState&) const = default;
};

struct Song {
  SongHeader header;
  // Both 1-based, as the program indexes them: element 0 is unused.
  std::vector<ChannelState> channels = std::vector<ChannelState>(3);  // 1 to 2 before any load
  std::vector<int16_t> NoteStream = std::vector<int16_t>(3);
  int16_t channelCount() const { return header.channelCount; }
  // The number of stored entries, (C + 1) * N; 2 before any load.
  int noteStreamLength() const { return int(NoteStream.size()) - 1; }
};

// Modulator operator offset of song channel 1..9; the carrier's is op + 3.
constexpr int modulatorOffset(int channel) {
  return channel <= 3 ? channel - 1 : channel <= 6 ? channel + 4 : channel + 9;
}

}  // namespace vorsel
