// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tools/midi/song_playback.h"

#include <algorithm>
#include <cmath>

#include "playback/note_table.h"

namespace vorsel::midi {

namespace {

constexpr double kWriteUs = 42.0;  // one FM register write with its settling reads
constexpr uint64_t kLongestPasses = 48ull * 3600 * 1000;  // two days of music, a bound for any file

struct Channel {
  size_t row = 0;
  bool parked = false;   // past its last entry until the pass moves it to its first row
  bool wrapped = false;  // has started again
  // A channel goes from reading to sounding or resting. When that wait ends, waitOver takes it
  // back to reading on the next pass. restPending is -1 while a rest's operand has still to be
  // stepped over.
  int16_t octave = 4, phase = kPhaseReading, waitOver = 0, restPending = 0;
  float endTime = 0, noteLength = 0;
  int sounding = -1;  // index into the notes while keyed on
};

}  // namespace

// The C of a block is the table's last entry: in block 3, index 11 gives 12 * 4 + 1 + 11 = 60.
int keyOf(int16_t code, int block) {
  for (int i = 0; i < 12; ++i)
    if (NoteTable[i].code == code) return 12 * (block + 1) + 1 + i;
  return -1;
}

// Channels past the FM ones add nothing. Two channels give 22416 + 2 * 336 = 23088 us.
double startUpUs(int channels) { return kStartUpUs + kInstrumentUs * std::min(channels, kFmChannels); }

// enabled needs a flag for every column, as run() indexes it by column.
PlayerModel::PlayerModel(std::vector<std::vector<int16_t>> columns, std::vector<int16_t> enabled, Refill refill)
    : columns_(std::move(columns)), enabled_(std::move(enabled)), refill_(std::move(refill)) {}

Played PlayerModel::run() {
  Played out;
  const int C = int(columns_.size());
  std::vector<Channel> ch(static_cast<size_t>(C));
  uint64_t pass = 0;
  double bus_us = 0;
  auto ms = [&] { return double(pass) + bus_us / 1000.0; };
  const double start_us = startUpUs(C);
  // Narrowed to float last, so a wait is compared with endTime at the player's precision; ms()
  // stays in double and leaves the start-up out.
  auto now = [&] { return float((start_us + double(pass) * 1000.0 + bus_us) / 1e6); };
  auto entryAt = [&](size_t q, size_t row) -> int16_t {
    if (ch[q].parked) return 0;
    std::vector<int16_t>& col = columns_[q];
    // The refill is asked again until the row exists, so it has to append before it returns true.
    // A row it cannot supply reads as 0, which starts nothing.
    while (row >= col.size() && refill_ && refill_(int(q) + 1, ms(), col)) {
    }
    return row < col.size() ? col[row] : 0;
  };
  auto advance = [&](size_t q) {
    Channel& s = ch[q];
    if (s.parked) return;
    if (s.row + 1 < columns_[q].size() || refill_)
      ++s.row;
    else
      s.parked = true;
  };
  auto keyOff = [&](Channel& s) {
    if (s.sounding >= 0) out.notes[size_t(s.sounding)].off_ms = ms();
    s.sounding = -1;
  };
  auto finish = [&] {
    for (Channel& s : ch) keyOff(s);
    out.end_ms = ms();
    return out;
  };

  for (; pass < kLongestPasses; ++pass) {
    bool all_wrapped = true, reading = false;
    for (size_t q = 0; q < size_t(C); ++q) {
      Channel& s = ch[q];
      const int c = int(q) + 1;
      if (enabled_[q] == 0) continue;
      all_wrapped = all_wrapped && s.wrapped;
      if (s.waitOver == 1) {
        s.endTime = now() + s.noteLength;
        advance(q);
        s.waitOver = 0;
        s.phase = kPhaseReading;
      }
      const int16_t entry = entryAt(q, s.row);
      if (s.phase == kPhaseReading && entry != 0) {
        // Set before the entry is acted on, so a length command takes effect from the next entry.
        s.endTime = now() + s.noteLength;
        if (findNote(entry)) {
          // Ends a note that got no wait of its own. Channels past the FM ones record no note but
          // still use bus time, which delays the channels after them in this pass.
          keyOff(s);
          if (c <= kFmChannels) {
            s.sounding = int(out.notes.size());
            out.notes.push_back({c, keyOf(entry, s.octave & 7), ms(), ms()});
          }
          bus_us += 2 * kWriteUs;
        } else {
          // Read only for a command: a writer filling the column as it plays
          // is asked for what follows a note when the player gets there.
          const int16_t operand = entryAt(q, s.row + 1);
          switch (entry) {
            case kCodeRest:
              s.phase = kPhaseResting;
              s.endTime = now() + float(operand) / 100.0f;
              s.restPending = -1;
              break;
            case kCodeOctave: s.octave = operand, advance(q); break;
            case kCodeLength: s.noteLength = float(operand) / 100.0f, advance(q); break;
            case kCodeWaveform:
            case kCodeFeedback:
              advance(q);
              if (entry == kCodeFeedback || c <= kFmChannels) bus_us += kWriteUs;
              break;
            case kCodeEndOfSong: return finish();
            default: break;
          }
        }
      }
      if ((s.phase == kPhaseSounding || s.phase == kPhaseResting) && now() >= s.endTime) {
        keyOff(s);
        bus_us += kWriteUs;
        s.waitOver = 1;
        // A rest at row r steps to its operand at r + 1 here, and the next pass steps to r + 2.
        if (s.restPending == -1) advance(q), s.restPending = 0;
      }
      // A note waits out its length only from the third row on and after an entry below 250.
      // Otherwise the channel stays reading and takes the next row on the next pass.
      if (s.row >= 2 && entryAt(q, s.row) != 0 && entryAt(q, s.row - 1) < 250 && s.phase == kPhaseReading)
        s.phase = kPhaseSounding;
      reading = reading || s.phase == kPhaseReading || s.waitOver == 1;
    }
    // The flags were read before the loop below sets them, so play ends one pass after the last
    // channel wraps. With no channel enabled it ends on the first pass.
    if (all_wrapped) return finish();
    for (size_t q = 0; q < size_t(C); ++q) {
      Channel& s = ch[q];
      if (s.phase != kPhaseReading) continue;
      if (s.parked || (s.row + 1 >= columns_[q].size() && !refill_)) {
        s.row = 0;
        s.parked = false;
        s.wrapped = true;
      } else {
        ++s.row;
      }
    }
    // Every channel waits: on to the pass at which the first wait ends.
    if (!reading) {
      float first = 0;
      bool any = false;
      for (size_t q = 0; q < size_t(C); ++q)
        if (enabled_[q] != 0) first = any ? std::min(first, ch[q].endTime) : ch[q].endTime, any = true;
      const double at_us = double(first) * 1e6 - start_us - bus_us;
      // Waiting channels write nothing, so bus_us stands still over the skipped passes. For at_us
      // = 500300, pass becomes 498 and the loop resumes at 499, ahead of the due pass 501, which
      // leaves room for float rounding. The test keeps pass from moving back.
      if (any && at_us > double(pass + 2) * 1000.0) pass = uint64_t(std::floor(at_us / 1000.0)) - 2;
    }
  }
  return finish();
}

// The note stream's rows, channel by channel: entry k of channel c is at
// index 1 + k C + (c - 1) of the (C + 1) N entries.
Played playOnce(const SongFile& f) {
  const int C = f.channelCount, N = f.notesPerChannel;
  // Fewer than one channel would also leave the loop below without a forward stride.
  if (C < 1 || N < 1) return {};
  // With C = 2 and N = 3 there are 9 entries: channel 1 takes 1, 3, 5, 7, 9 and channel 2 takes 2,
  // 4, 6, 8.
  const size_t L = size_t(C + 1) * size_t(N);
  std::vector<std::vector<int16_t>> columns(static_cast<size_t>(C));
  for (size_t q = 0; q < size_t(C); ++q)
    for (size_t index = 1 + q; index <= L; index += size_t(C)) {
      const size_t low = 2 * (index - 1), high = low + 1;
      const uint8_t lo = low < f.noteBytes.size() ? f.noteBytes[low] : 0;
      const uint8_t hi = high < f.noteBytes.size() ? f.noteBytes[high] : 0;
      // Low byte first: 34 12 (hex) reads as 0x1234. Bytes past the end of the data count as 0.
      columns[q].push_back(int16_t(uint16_t(lo | hi << 8)));
    }
  return PlayerModel(std::move(columns), f.enabled).run();
}

}  // namespace vorsel::midi
