// The scheduler's pass (stepChannels) over a loaded note stream, with the
// clock the headless player has: one millisecond a pass plus the bus time of
// each register write.
#include "tools/midi/song_playback.h"

#include <algorithm>
#include <cmath>

#include "playback/note_table.h"

namespace vorsel::midi {

namespace {

constexpr double kWriteUs = 42.0;  // one FM register write with its settling reads
constexpr uint64_t kLongestPasses = 48ull * 3600 * 1000;  // two days of music, a bound for any file

struct Channel {
  int16_t position = 1, octave = 4, phase = kPhaseReading, waitOver = 0, restPending = 0;
  float endTime = 0, noteLength = 0;
  bool wrapped = false;
  int sounding = -1;  // index into the notes, while keyed on
};

}  // namespace

int keyOf(int16_t code, int block) {
  for (int i = 0; i < 12; ++i)
    if (NoteTable[i].code == code) return 12 * (block + 1) + 1 + i;
  return -1;
}

Played playOnce(const SongFile& f) {
  Played out;
  const int C = f.channelCount, N = f.notesPerChannel;
  if (C < 1 || N < 1) return out;
  const int L = (C + 1) * N;
  std::vector<int16_t> stream(size_t(L) + 1, 0);
  for (size_t j = 0; j < f.noteBytes.size() && 1 + j / 2 < stream.size(); ++j) {
    auto& entry = reinterpret_cast<uint16_t&>(stream[1 + j / 2]);
    entry = uint16_t(j % 2 == 0 ? (entry & 0xFF00) | f.noteBytes[j] : (entry & 0x00FF) | f.noteBytes[j] << 8);
  }
  std::vector<Channel> ch(size_t(C) + 1);
  uint64_t pass = 0;
  double bus_us = 0;
  auto ms = [&] { return double(pass) + bus_us / 1000.0; };
  auto now = [&] { return float((double(pass) * 1000.0 + bus_us) / 1e6); };
  auto entryAt = [&](const Channel& s, int q, int rows) -> int16_t {
    if (s.position == 0) return 0;
    const int index = s.position + q + rows * C;
    return index >= 1 && index <= L ? stream[size_t(index)] : 0;
  };
  auto advance = [&](Channel& s, int q) {
    if (s.position != 0) s.position = s.position + C + q > L ? int16_t(0) : int16_t(s.position + C);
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
    for (int c = 1; c <= C; ++c) {
      Channel& s = ch[size_t(c)];
      const int q = c - 1;
      if (f.enabled[size_t(q)] == 0) continue;
      all_wrapped = all_wrapped && s.wrapped;
      if (s.waitOver == 1) {
        s.endTime = now() + s.noteLength;
        advance(s, q);
        s.waitOver = 0;
        s.phase = kPhaseReading;
      }
      const int16_t entry = entryAt(s, q, 0);
      if (s.phase == kPhaseReading && entry != 0) {
        s.endTime = now() + s.noteLength;
        const int16_t operand = entryAt(s, q, 1);
        if (findNote(entry)) {
          keyOff(s);
          if (c <= kFmChannels) {
            s.sounding = int(out.notes.size());
            out.notes.push_back({c, keyOf(entry, s.octave & 7), ms(), ms()});
          }
          bus_us += 2 * kWriteUs;
        } else {
          switch (entry) {
            case kCodeRest:
              s.phase = kPhaseResting;
              s.endTime = now() + float(operand) / 100.0f;
              s.restPending = -1;
              break;
            case kCodeOctave: s.octave = operand, advance(s, q); break;
            case kCodeLength: s.noteLength = float(operand) / 100.0f, advance(s, q); break;
            case kCodeWaveform:
            case kCodeFeedback:
              advance(s, q);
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
        if (s.restPending == -1) advance(s, q), s.restPending = 0;
      }
      if (s.position > C + 1 && entryAt(s, q, 0) != 0 && entryAt(s, q, -1) < 250 && s.phase == kPhaseReading)
        s.phase = kPhaseSounding;
      reading = reading || s.phase == kPhaseReading || s.waitOver == 1;
    }
    if (all_wrapped) return finish();
    for (int c = 1; c <= C; ++c) {
      Channel& s = ch[size_t(c)];
      if (s.phase != kPhaseReading) continue;
      const int next = s.position + C;
      if (s.position == 0 || next + (c - 1) > L) {
        s.position = 1;
        s.wrapped = true;
      } else {
        s.position = int16_t(next);
      }
    }
    // Every channel waits: on to the pass at which the first wait ends.
    if (!reading) {
      float first = 0;
      bool any = false;
      for (int c = 1; c <= C; ++c)
        if (f.enabled[size_t(c - 1)] != 0) first = any ? std::min(first, ch[size_t(c)].endTime) : ch[size_t(c)].endTime, any = true;
      const double at_us = double(first) * 1e6 - bus_us;
      if (any && at_us > double(pass + 2) * 1000.0) pass = uint64_t(std::floor(at_us / 1000.0)) - 2;
    }
  }
  return finish();
}

}  // namespace vorsel::midi
