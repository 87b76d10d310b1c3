// SPDX-License-Identifier: LGPL-2.1-or-later
#include "state/program.h"
#include "fm/fm_chip.h"
#include "playback/note_table.h"
#include "playback/scheduler.h"
#include "views/staff_view.h"
#include "views/vu_view.h"

namespace vorsel {

namespace {

// A channel that has passed its last stored entry waits at position 0 until
// the move of the second pass takes it back to its first row; it reads as
// empty. (Parking it just past the stream's end instead would not fit the
// 16-bit position when the stream holds 32767 entries.)
constexpr int16_t kParked = 0;

// The entry rowsAhead rows after the channel's current one; nothing outside
// the stream is ever read.
int16_t entryAt(const Song& song, const ChannelState& ch, int q, int rowsAhead = 0) {
  if (ch.position == kParked) return 0;
  const int index = ch.position + q + rowsAhead * song.channelCount();
  return index >= 1 && index <= song.noteStreamLength() ? song.NoteStream[size_t(index)] : 0;
}

// Moves a channel one row on, or parks it when that passes its last entry.
void advanceRow(ChannelState& ch, int q, int C, int streamLength) {
  if (ch.position == kParked) return;
  const int next = ch.position + C;
  ch.position = next + q > streamLength ? kParked : int16_t(next);
}

void keyOn(Program& p, int q, const NoteInfo& note, int16_t octave) {
  // Octaves outside 0-7 keep their low three bits, so they cannot reach the
  // key-on bit (the original let them overflow into it).
  const int block = octave & 7;
  writeFmRegister(p, int16_t(0xA0 + q), int16_t(note.fNumber & 0xFF));
  writeFmRegister(p, int16_t(0xB0 + q), int16_t((0x20 | block << 2 | note.fNumber >> 8) & 0xFF));
}

void printVuName(Program& p, int c, const char* name) {
  setTextCursor(p, kVuNameRow, int16_t(7 * c + 3));
  printLine(p, name);
}

void restartSong(Program& p) {
  for (int c = 1; c <= p.song.channelCount(); ++c) {
    ChannelState& ch = p.song.channels[size_t(c)];
    ch.position = 1;
    ch.phase = kPhaseReading;
    ch.waitOver = 0;
    ch.restPending = 0;
  }
  silenceAllChannels(p);
  // Only a notice to the machine's frontend, which may end a render after so
  // many loops; the rewind writes the same key-offs, so the writes alone
  // cannot tell a restart.
  p.pc.markSongRestart();
}

}  // namespace

void stepChannels(Program& p, TickVariant variant) {
  Song& song = p.song;
  const int C = song.channelCount();
  const int L = song.noteStreamLength();

  for (int c = 1; c <= C; ++c) {
    ChannelState& ch = song.channels[size_t(c)];
    const int q = c - 1;
    if (ch.enabled == 0) continue;

    if (ch.waitOver == 1) {
      ch.endTime = p.pc.clockSeconds() + ch.noteLength;
      advanceRow(ch, q, C, L);
      ch.waitOver = 0;
      ch.phase = kPhaseReading;
    }

    const int16_t entry = entryAt(song, ch, q);
    if (ch.phase == kPhaseReading && entry != 0) {
      const float now = p.pc.clockSeconds();
      ch.endTime = now + ch.noteLength;
      const int16_t operand = entryAt(song, ch, q, 1);
      if (const NoteInfo* note = findNote(entry)) {
        if (variant == TickVariant::Staff) drawNote(p, note->staffName, int16_t(c), noteValueOf(ch.noteLength));
        if (variant != TickVariant::Vu || ch.muted == 0) {
          keyOn(p, q, *note, ch.octave);
          if (variant == TickVariant::Vu) {
            printVuName(p, c, note->vuName);
            p.VuMeters[size_t(c)].level = kVuNoteStart;
            p.VuMeters[size_t(c)].active = 0;
          }
        }
      } else {
        switch (entry) {
          case kCodeRest:
            ch.phase = kPhaseResting;
            ch.endTime = now + float(operand) * ch.tempoFactor / 100.0f;
            ch.restPending = -1;
            if (variant == TickVariant::Vu) printVuName(p, c, "---");
            break;
          case kCodeOctave:
            ch.octave = operand;
            advanceRow(ch, q, C, L);
            break;
          case kCodeLength:
            ch.noteLength = float(operand) * ch.tempoFactor / 100.0f;
            advanceRow(ch, q, C, L);
            break;
          case kCodeWaveform:
            ch.waveform = int16_t(operand - kOperandBias);
            advanceRow(ch, q, C, L);
            // Channel 10 has no operators of its own.
            if (c <= kFmChannels) writeFmRegister(p, int16_t(0xE0 + modulatorOffset(c)), ch.waveform);
            break;
          case kCodeEndOfSong:
            restartSong(p);
            return;
          case kCodeFeedback:
            advanceRow(ch, q, C, L);
            writeFmRegister(p, int16_t(0xC0 + q), int16_t(operand - kOperandBias));
            break;
          default:
            break;  // a silent note, held like any other below
        }
      }
    }

    if ((ch.phase == kPhaseSounding || ch.phase == kPhaseResting) && p.pc.clockSeconds() >= ch.endTime) {
      writeFmRegister(p, int16_t(0xB0 + q), 0);
      ch.waitOver = 1;
      if (ch.restPending == -1) {
        advanceRow(ch, q, C, L);
        ch.restPending = 0;
      }
    }

    // Notes in the first two rows, and notes right after an operand of 250
    // or more, are keyed on but not held.
    if (ch.position > C + 1 && entryAt(song, ch, q) != 0 && entryAt(song, ch, q, -1) < 250 &&
        ch.phase == kPhaseReading)
      ch.phase = kPhaseSounding;
  }

  for (int c = 1; c <= C; ++c) {
    ChannelState& ch = song.channels[size_t(c)];
    if (ch.phase != kPhaseReading) continue;
    const int next = ch.position + C;
    ch.position = ch.position == kParked || next + (c - 1) > L ? int16_t(1) : int16_t(next);
  }
}

void soundTick(Program& p) {
  p.ScrollX += kScrollStep;
  stepChannels(p, TickVariant::Sound);
}

void staffTick(Program& p) {
  p.ScrollX += kScrollStep;
  if (p.ScrollX > kScrollLimit) {
    p.ScrollX = kScrollStart;
    drawStaff(p);
  }
  stepChannels(p, TickVariant::Staff);
}

void vuTick(Program& p) {
  setTextColour(p, 15);
  stepChannels(p, TickVariant::Vu);
}

}  // namespace vorsel
