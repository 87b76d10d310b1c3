// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tools/midi/midi_export.h"

#include <algorithm>
#include <cmath>

#include "tools/midi/gm_patches.h"

namespace vorsel::midi {

namespace {

// Every exported note-on gets this velocity. It must stay within 1 to 127: a MIDI note-on with
// velocity 0 counts as a note-off, and writeFile keeps only seven bits, so 128 would be written as
// 0.
constexpr uint8_t kVelocity = 100;

Event message(uint64_t tick, uint8_t status, uint8_t a, uint8_t b = 0) {
  Event e;
  e.tick = tick;
  e.status = status;
  e.data1 = a;
  e.data2 = b;
  return e;
}

}  // namespace

File midiOfNotes(const std::vector<PlayedNote>& notes, double end_ms, int channels, const std::vector<int>& programs,
                 const std::string& name) {
  File f;
  f.format = 1;
  f.ticks_per_quarter = kExportTicksPerQuarter;
  // Milliseconds pass straight through as ticks only because 500000 microseconds a quarter over
  // 500 ticks makes 1000 microseconds a tick; change either constant and this must scale. Negative
  // times become 0, since converting one to uint64_t would give a huge tick.
  const auto tick = [](double ms) { return uint64_t(std::llround(std::max(0.0, ms))); };
  const uint64_t end = tick(end_ms);
  Track conductor;
  conductor.addMeta(0, kMetaTrackName, name);
  const uint32_t tempo = kDefaultTempoUsPerQuarter;
  // Three bytes, high first: 500000 is 0x07A120, written 07 A1 20.
  conductor.addMeta(0, kMetaTempo, std::string{char(tempo >> 16), char(tempo >> 8), char(tempo)});
  conductor.end_tick = end;
  f.tracks.push_back(std::move(conductor));
  for (int c = 1; c <= channels; ++c) {
    Track t;
    // The channel bits count from 0, so c = 9 gives 8, while c = 10 gives 10 and skips 9, the
    // percussion channel. The result fits the status byte's four channel bits only up to c = 15.
    const uint8_t channel = uint8_t(c < kPercussionChannel ? c - 1 : c);
    t.addMeta(0, kMetaTrackName, name + " channel " + std::to_string(c));
    if (c - 1 < int(programs.size()) && programs[size_t(c - 1)] >= 0)
      t.events.push_back(message(0, uint8_t(kProgramChange | channel), uint8_t(programs[size_t(c - 1)])));
    // A channel's notes follow each other: each ends at or before the next
    // begins, so on, off, on, off is already in time order.
    for (const PlayedNote& n : notes) {
      // A key outside 0 to 127 loses its note-on and note-off together, so no half of a pair is
      // left.
      if (n.channel != c || n.key < 0 || n.key > 127) continue;
      t.events.push_back(message(tick(n.on_ms), uint8_t(kNoteOn | channel), uint8_t(n.key), kVelocity));
      t.events.push_back(message(tick(n.off_ms), uint8_t(kNoteOff | channel), uint8_t(n.key), 64));
    }
    t.end_tick = end;
    f.tracks.push_back(std::move(t));
  }
  return f;
}

ExportResult exportSong(const std::vector<uint8_t>& image, const std::string& name) {
  ExportResult r;
  SongFile song;
  if (const int16_t failure = parseSongFile(image, song)) {
    r.error = failure == kLoadBadMagic   ? "not a song (it does not begin with \"Vorsel\")"
              : failure == kLoadTooNew   ? "a song of a newer version than 1.11"
              : failure == kLoadTruncated ? "the song ends before its note data"
                                          : "not a song the player loads";
    return r;
  }
  const Played played = playOnce(song);
  std::vector<int> programs;
  // Entry c - 1 belongs to song channel c, the indexing midiOfNotes expects; channels above
  // kFmChannels get -1 and so no program change.
  for (int c = 1; c <= song.channelCount; ++c)
    programs.push_back(c <= kFmChannels ? programForInstrument(song.instruments[size_t(c - 1)]) : -1);
  r.bytes = writeFile(midiOfNotes(played.notes, played.end_ms, song.channelCount, programs, name));
  return r;
}

}  // namespace vorsel::midi
