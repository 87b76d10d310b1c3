// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// Standard MIDI Files: reading (format 0 and 1) and writing (format 1).
// Pure functions over bytes, for the tool, the tests and the fuzzer.
//
//   "MThd" length(4) format(2) tracks(2) division(2)
//     division bit 15 clear: ticks per quarter note
//     division bit 15 set:   -frames per second (high byte), ticks per frame
//   "MTrk" length(4) then events: delta time (variable-length quantity,
//     seven bits a byte, high bit set on all but the last, at most four
//     bytes), then a channel message (status 0x80-0xEF and one or two data
//     bytes; the status may be left out to repeat the last one: running
//     status), a system exclusive (0xF0 or 0xF7, length, bytes) or a meta
//     event (0xFF, type, length, bytes); meta 0x2F ends the track, 0x51
//     sets the tempo in microseconds per quarter note, 0x03 names it.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorsel::midi {

constexpr uint8_t kNoteOff = 0x80, kNoteOn = 0x90, kProgramChange = 0xC0;
constexpr uint8_t kMeta = 0xFF, kMetaTrackName = 0x03, kMetaText = 0x01, kMetaEndOfTrack = 0x2F,
                  kMetaTempo = 0x51, kMetaTimeSignature = 0x58;
constexpr uint32_t kDefaultTempoUsPerQuarter = 500000;
constexpr int kPercussionChannel = 10;  // 1-based, as musicians count them

// Sixteen bytes: a file of short notes holds an event every two or three
// bytes, so the reader's memory stays within a few times the file's.
struct Event {
  uint64_t tick = 0;    // from the start of the track
  uint8_t status = 0;   // 0x80-0xEF a channel message; 0xFF meta; 0xF0 or 0xF7 system exclusive
  uint8_t data1 = 0, data2 = 0;  // a channel message's data bytes
  uint8_t meta_type = 0;
  uint32_t text = 0;    // a meta event's bytes: 1 + their index in the track's texts; 0 for none
  uint8_t kind() const { return status & 0xF0; }
  int channel() const { return (status & 0x0F) + 1; }  // 1-16
};

struct Track {
  std::vector<Event> events;       // in file order, ticks rising
  std::vector<std::string> texts;  // the meta events' bytes
  uint64_t end_tick = 0;           // the end-of-track event's tick, or the last event's
  std::string_view dataOf(const Event& e) const {
    return e.text ? std::string_view(texts[e.text - 1]) : std::string_view();
  }
  void addMeta(uint64_t tick, uint8_t type, std::string data) {
    texts.push_back(std::move(data));
    events.push_back({tick, kMeta, 0, 0, type, uint32_t(texts.size())});
  }
};

// The most events a file may hold in all its tracks: far more than a song
// plays (at most 32767 entries), and within the importer's memory goal.
constexpr size_t kMostEvents = size_t(1) << 20;
// The largest file read, for the same reasons: the biggest pieces that ship
// with software are well under a megabyte.
constexpr size_t kLargestFileBytes = size_t(16) << 20;

struct File {
  int format = 1;
  int ticks_per_quarter = 480;  // metrical time, when smpte_fps is 0
  int smpte_fps = 0;            // 24, 25, 29 (drop frame, 29.97) or 30
  int ticks_per_frame = 0;
  std::vector<Track> tracks;
};

struct ReadResult {
  std::optional<File> file;           // empty on an error
  std::string error;
  std::vector<std::string> warnings;  // what was mended: no end-of-track, a short chunk
};
ReadResult readFile(std::span<const uint8_t> bytes);

// Format 1, the file's division; each track gets its end-of-track event at
// end_tick (or its last event's tick, if later).
std::vector<uint8_t> writeFile(const File& file);

// Seconds from the start of the file at a tick: the tempo events of every
// track (format 1 keeps them in the first, but any counts), or the SMPTE
// rate, which no tempo changes.
class TempoMap {
 public:
  explicit TempoMap(const File& file);
  double seconds(uint64_t tick) const;

 private:
  struct Change {
    uint64_t tick;
    double seconds;      // at the change
    double per_tick_s;   // from the change on
  };
  std::vector<Change> changes_;
};

}  // namespace vorsel::midi
