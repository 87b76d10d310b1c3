// SPDX-License-Identifier: LGPL-2.1-or-later
// The player's pass over the channels (see stepChannels) as the musical
// writer needs it: when each channel reaches each entry.
#include "playback/note_table.h"
#include "tools/compose/musical_writer.h"

namespace vorsel::compose {

// Steps through the enabled channels tick by tick and records when each note is read. Entries are
// drawn from the writers on demand and at the current clock, so what is written can follow the
// modelled timing. The channels share that clock, ticks plus accumulated bus time, so a register
// write in one channel delays those read after it. The pass stops at an end-of-song code, when no
// channel has anything left, or at the tick limit, and writers may still hold unwritten events
// then.
void playModel(std::vector<MusicalWriter>& writers, const std::vector<int16_t>& enabled) {
  struct State {
    size_t row = 0;
    int16_t phase = kPhaseReading, waitOver = 0, restPending = 0;
    float endTime = 0, noteLength = 0;
    size_t notes = 0;
  };
  const size_t C = writers.size();
  std::vector<State> st(C);
  uint64_t tick = 0;
  double bus_us = 0;
  auto ms = [&] { return double(tick) + bus_us / 1000.0; };
  auto now = [&] { return float((double(tick) * 1000.0 + bus_us) / 1e6); };
  auto entry = [&](size_t c, size_t row) -> int16_t {
    const std::vector<int16_t>& entries = writers[c].output().entries;
    while (row >= entries.size() && writers[c].writeNext(ms())) {
    }
    return row < entries.size() ? entries[row] : 0;
  };
  constexpr uint64_t kLongestSongTicks = 4ull * 3600 * 1000;
  for (; tick < kLongestSongTicks; ++tick) {
    bool reading = false;
    for (size_t c = 0; c < C; ++c) {
      State& s = st[c];
      if (enabled[c] == 0) continue;
      if (s.waitOver == 1) {
        s.endTime = now() + s.noteLength;
        ++s.row;
        s.waitOver = 0;
        s.phase = kPhaseReading;
      }
      const int16_t e = entry(c, s.row);
      // Must follow the lookup above, which may append the very entry this test looks for.
      reading = reading || s.row < writers[c].output().entries.size() || s.phase != kPhaseReading;
      if (s.phase == kPhaseReading && e != 0) {
        const float t = now();
        s.endTime = t + s.noteLength;
        if (findNote(e)) {
          std::vector<PlacedNote>& notes = writers[c].output().notes;
          // Notes are matched by reading order and stamped before their own two writes advance the
          // clock.
          if (s.notes < notes.size()) notes[s.notes++].model_ms = ms();
          bus_us += 2 * kWriteMs * 1000;
        } else {
          const int16_t operand = entry(c, s.row + 1);
          switch (e) {
            case kCodeRest:
              s.phase = kPhaseResting;
              // The operand is in hundredths of a second, so 150 rests for 1.5 s. The row stays on
              // the code meanwhile; line-up with the next entry takes one step when the time is
              // over and one on the following tick.
              s.endTime = t + float(operand) / 100.0f;
              s.restPending = -1;
              break;
            case kCodeLength:
              s.noteLength = float(operand) / 100.0f;
              ++s.row;
              break;
            case kCodeOctave: ++s.row; break;
            case kCodeWaveform:
            case kCodeFeedback:
              ++s.row;
              bus_us += kWriteMs * 1000;
              break;
            case kCodeEndOfSong: return;
            default: break;
          }
        }
      }
      if ((s.phase == kPhaseSounding || s.phase == kPhaseResting) && now() >= s.endTime) {
        bus_us += kWriteMs * 1000;
        s.waitOver = 1;
        if (s.restPending == -1) ++s.row, s.restPending = 0;
      }
      // Waiting begins only from row 2 on, at a nonzero entry whose predecessor is below 250;
      // otherwise the channel reads its next row on the next tick.
      if (s.row >= 2 && entry(c, s.row) != 0 && entry(c, s.row - 1) < 250 && s.phase == kPhaseReading)
        s.phase = kPhaseSounding;
    }
    if (!reading) return;
    for (State& s : st)
      if (s.phase == kPhaseReading) ++s.row;
  }
}

}  // namespace vorsel::compose
