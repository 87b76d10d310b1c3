#include "app/program.h"
#include "fm/fm_chip.h"
#include "playback/note_table.h"
#include "playback/ticks.h"

namespace vorsel {

namespace {

constexpr int16_t kVuNoteStart = 130;
constexpr int16_t kVuNameRow = 20;

// The stream entry at a 1-based index; nothing beyond the stream is read.
int16_t entryAt(const Song& song, int index) {
  return index >= 1 && index <= song.noteStreamLength() ? song.NoteStream[size_t(index)] : 0;
}

// Moves a channel one row on. A move that passes the channel's last stored
// entry parks it just beyond the stream, where every read gives 0, until the
// move of the second pass takes it back to the first row.
void advanceRow(ChannelState& ch, int q, int C, int streamLength) {
  int next = ch.position + C;
  if (next + q > streamLength) next = streamLength + 1 - q;
  ch.position = int16_t(next);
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

    const int16_t entry = entryAt(song, ch.position + q);
    if (ch.phase == kPhaseReading && entry != 0) {
      const float now = p.pc.clockSeconds();
      ch.endTime = now + ch.noteLength;
      const int16_t operand = entryAt(song, ch.position + q + C);
      if (const NoteInfo* note = findNote(entry)) {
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

    if (ch.position > C + 1 && entryAt(song, ch.position + q) != 0 &&
        entryAt(song, ch.position + q - C) < 250 && ch.phase == kPhaseReading)
      ch.phase = kPhaseSounding;
  }

  for (int c = 1; c <= C; ++c) {
    ChannelState& ch = song.channels[size_t(c)];
    const int q = c - 1;
    if (ch.phase != kPhaseReading) continue;
    const int next = ch.position + C;
    ch.position = int16_t(next + q > L ? 1 : next);
  }
}

void soundTick(Program& p) {
  p.ScrollX += kScrollStep;
  stepChannels(p, TickVariant::Sound);
}

void staffTick(Program& p) {
  p.ScrollX += kScrollStep;
  if (p.ScrollX > kScrollLimit) p.ScrollX = kScrollStart;
  stepChannels(p, TickVariant::Staff);
}

void vuTick(Program& p) {
  setTextColour(p, 15);
  stepChannels(p, TickVariant::Vu);
}

}  // namespace vorsel
