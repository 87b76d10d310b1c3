// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tools/midi/midi_file.h"

#include <algorithm>

namespace vorsel::midi {

namespace {

// There is no bounds check: the caller makes sure that four bytes exist from `at`. The casts come
// before the shifts because a byte promoted to int could be shifted into the sign bit.
uint32_t be32(std::span<const uint8_t> b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}
uint16_t be16(std::span<const uint8_t> b, size_t at) { return uint16_t(b[at] << 8 | b[at + 1]); }

std::string at(size_t offset) { return "at byte " + std::to_string(offset); }

// One track chunk's events. Returns an error text, or "" when it reads.
class TrackReader {
 public:
  // file_offset is where the chunk's body starts in the file, so that errors name file positions.
  // events_left is a reference shared by the readers of all tracks, which makes the limit one for
  // the whole file.
  TrackReader(std::span<const uint8_t> chunk, size_t file_offset, int number, size_t& events_left)
      : b_(chunk), base_(file_offset), number_(number), events_left_(events_left) {}

  std::string read(Track& track, std::vector<std::string>& warnings) {
    uint64_t tick = 0;
    uint8_t running = 0;
    while (pos_ < b_.size()) {
      uint32_t delta;
      if (!quantity(delta)) return error_;
      tick += delta;
      if (pos_ >= b_.size()) return fail(pos_, "ends after a delta time, inside an event");
      Event e;
      e.tick = tick;
      const size_t start = pos_;
      uint8_t status = b_[pos_];
      // Running status: after 90 3C 64, the bytes 00 3E 64 are a delta of 0 and another 0x90
      // message. 3E is below 0x80, so pos_ stays on it and it is read below as data1.
      if (status < 0x80) {
        if (running == 0) return fail(start, "has a data byte where an event's status belongs (running status without a status before it)");
        status = running;
      } else {
        ++pos_;
      }
      e.status = status;
      if (status < 0xF0) {
        // Only channel messages are remembered; meta and system exclusive events leave the value
        // as it was.
        running = status;
        // Program change (0xC0) and channel pressure (0xD0) carry one data byte, and data2 then
        // stays 0.
        const int count = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
        for (int k = 0; k < count; ++k) {
          if (pos_ >= b_.size()) return fail(start, "ends inside a channel message");
          if (b_[pos_] >= 0x80) return fail(pos_, "has a status byte where a channel message's data byte belongs");
          (k == 0 ? e.data1 : e.data2) = b_[pos_++];
        }
      } else if (status == kMeta || status == 0xF0 || status == 0xF7) {
        if (status == kMeta) {
          if (pos_ >= b_.size()) return fail(start, "ends inside a meta event");
          e.meta_type = b_[pos_++];
        }
        uint32_t length;
        if (!quantity(length)) return error_;
        // Compared with what is left rather than as pos_ + length, so the test cannot overflow;
        // pos_ never passes the end of the chunk.
        if (length > b_.size() - pos_)
          return fail(start, "has an event of " + std::to_string(length) + " bytes, more than the track holds");
        if (status == kMeta) {
          track.texts.emplace_back(reinterpret_cast<const char*>(b_.data() + pos_), length);
          // Taken after the text is appended, so the first text gets 1 and 0 stays free to mean
          // none. System exclusive bytes are skipped, though their event is kept with text 0.
          e.text = uint32_t(track.texts.size());
        }
        pos_ += length;
        // Returns before the event is counted or stored: the end survives only as end_tick,
        // including its own delta time, and writeFile makes a new event from it. Bytes after it in
        // the chunk are not read.
        if (status == kMeta && e.meta_type == kMetaEndOfTrack) {
          track.end_tick = tick;
          return "";
        }
      } else {
        return fail(start, "has the status byte " + hex(status) + ", which has no place in a file");
      }
      if (events_left_ == 0)
        return fail(start, "makes the file hold more than " + std::to_string(kMostEvents) +
                               " events, more than vorsel-compose reads (a song holds at most 32767 entries)");
      --events_left_;
      track.events.push_back(e);
      // Kept up to date with each event, so a track whose data stops without an end-of-track event
      // still has an end.
      track.end_tick = tick;
    }
    warnings.push_back("track " + std::to_string(number_) + " has no end-of-track event: it ends with its data");
    return "";
  }

 private:
  // A variable-length quantity of at most four bytes.
  bool quantity(uint32_t& value) {
    value = 0;
    const size_t start = pos_;
    // Each byte adds seven low bits: 81 48 gives 1, then 1 * 128 + 72 = 200. Four bytes make at
    // most 28 bits, so value cannot overflow. On failure the text is left in error_, which read
    // returns.
    for (int k = 0; k < 4; ++k) {
      if (pos_ >= b_.size()) {
        fail(start, "ends inside a variable-length number");
        return false;
      }
      const uint8_t byte = b_[pos_++];
      value = value << 7 | (byte & 0x7F);
      if (!(byte & 0x80)) return true;
    }
    fail(start, "has a variable-length number of more than four bytes");
    return false;
  }
  std::string fail(size_t offset, const std::string& what) {
    error_ = "track " + std::to_string(number_) + " " + what + " (" + at(base_ + offset) + ")";
    return error_;
  }
  static std::string hex(uint8_t v) {
    const char digits[] = "0123456789ABCDEF";
    return std::string("0x") + digits[v >> 4] + digits[v & 15];
  }

  std::span<const uint8_t> b_;
  size_t base_;
  int number_;
  size_t& events_left_;
  size_t pos_ = 0;
  std::string error_;
};

// Collects groups of seven bits from the low end, then writes them in reverse: 200 is stored as
// 48, 01 and written as 81 48. The do loop gives 0 its one byte. Bits above the 28th are lost, so
// a value must be at most 0x0FFFFFFF.
void putQuantity(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t bytes[5];
  int n = 0;
  do {
    bytes[n++] = uint8_t(v & 0x7F);
    v >>= 7;
  } while (v != 0 && n < 4);
  while (n-- > 0) out.push_back(uint8_t(bytes[n] | (n > 0 ? 0x80 : 0)));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

}  // namespace

ReadResult readFile(std::span<const uint8_t> b) {
  ReadResult r;
  if (b.size() < 14 || b[0] != 'M' || b[1] != 'T' || b[2] != 'h' || b[3] != 'd') {
    r.error = "not a Standard MIDI File (it does not begin with an MThd header)";
    return r;
  }
  if (b.size() > kLargestFileBytes) {
    r.error = "the file has " + std::to_string(b.size()) + " bytes, more than vorsel-compose reads (" +
              std::to_string(kLargestFileBytes) + ")";
    return r;
  }
  const uint32_t header_bytes = be32(b, 4);
  // The upper bound keeps the first chunk's position within the file. A header longer than 6 bytes
  // is accepted and its extra bytes are skipped.
  if (header_bytes < 6 || header_bytes > b.size() - 8) {
    r.error = "the MThd header claims " + std::to_string(header_bytes) + " bytes; it has 6";
    return r;
  }
  File f;
  f.format = be16(b, 8);
  const int declared = be16(b, 10);
  const uint16_t division = be16(b, 12);
  if (f.format > 1) {
    r.error = "format " + std::to_string(f.format) +
              " (independent sequences) is not read: only format 0 and 1 files, whose tracks play together";
    return r;
  }
  if (division & 0x8000) {
    // The high byte is a negative number in two's complement: division 0xE728 has 0xE7 = -25, so
    // 25 frames a second, and 0x28 = 40 ticks a frame.
    const int fps = -int(int8_t(division >> 8));
    if (fps != 24 && fps != 25 && fps != 29 && fps != 30) {
      r.error = "the SMPTE time division gives " + std::to_string(fps) + " frames a second (24, 25, 29 or 30)";
      return r;
    }
    f.smpte_fps = fps;
    f.ticks_per_frame = division & 0xFF;
  } else {
    f.ticks_per_quarter = division;
  }
  // TempoMap divides by this number, so 0 must not get through.
  if ((f.smpte_fps ? f.ticks_per_frame : f.ticks_per_quarter) == 0) {
    r.error = "the time division is 0 ticks";
    return r;
  }

  size_t pos = 8 + header_bytes;
  size_t events_left = kMostEvents;
  // pos never exceeds the file's size, because the header length is checked and each chunk is cut
  // to what is available; otherwise this unsigned subtraction would wrap. Fewer than eight bytes
  // left over cannot hold a chunk header and are ignored.
  while (b.size() - pos >= 8) {
    const uint32_t length = be32(b, pos + 4);
    const bool is_track = b[pos] == 'M' && b[pos + 1] == 'T' && b[pos + 2] == 'r' && b[pos + 3] == 'k';
    const size_t body = pos + 8;
    size_t available = b.size() - body;
    if (length > available) {
      r.warnings.push_back("the chunk " + at(pos) + " claims " + std::to_string(length) + " bytes, but the file ends " +
                           std::to_string(available) + " bytes after its header: read as far as it goes");
    } else {
      available = length;
    }
    // A chunk of another type is stepped over by its length and does not count as a track.
    if (is_track) {
      Track track;
      TrackReader reader(b.subspan(body, available), body, int(f.tracks.size()) + 1, events_left);
      r.error = reader.read(track, r.warnings);
      if (!r.error.empty()) return r;
      f.tracks.push_back(std::move(track));
    }
    pos = body + available;
  }
  if (f.tracks.empty()) {
    r.error = "the file holds no track";
    return r;
  }
  if (int(f.tracks.size()) != declared)
    r.warnings.push_back("the header announces " + std::to_string(declared) + " tracks; the file holds " +
                         std::to_string(f.tracks.size()));
  // The file is set only here, so every earlier return leaves it empty beside its error.
  r.file = std::move(f);
  return r;
}

std::vector<uint8_t> writeFile(const File& f) {
  std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
  out.push_back(uint8_t(f.tracks.size() >> 8));
  out.push_back(uint8_t(f.tracks.size()));
  // The reverse of the reading: 25 frames and 40 ticks give 0xE7 and 0x28. The 0x7FFF mask keeps
  // bit 15 clear, which marks the value as ticks per quarter note.
  const uint16_t division = f.smpte_fps ? uint16_t(uint8_t(-f.smpte_fps) << 8 | (f.ticks_per_frame & 0xFF))
                                        : uint16_t(f.ticks_per_quarter & 0x7FFF);
  out.push_back(uint8_t(division >> 8));
  out.push_back(uint8_t(division));
  for (const Track& t : f.tracks) {
    std::vector<uint8_t> body;
    uint64_t tick = 0;
    auto delta = [&](uint64_t to) {
      // A longer gap is cut to the largest number that four bytes can hold.
      putQuantity(body, uint32_t(std::min<uint64_t>(to - tick, 0x0FFFFFFF)));
      tick = to;
    };
    for (const Event& e : t.events) {
      // An event earlier than the one before it is written with a delta of 0; without the max, the
      // unsigned difference would wrap.
      delta(std::max(tick, e.tick));
      body.push_back(e.status);
      if (e.status == kMeta) {
        const std::string_view data = t.dataOf(e);
        body.push_back(e.meta_type);
        putQuantity(body, uint32_t(data.size()));
        body.insert(body.end(), data.begin(), data.end());
      } else {
        // A data byte with its high bit set would be read back as a status byte.
        body.push_back(e.data1 & 0x7F);
        if (e.kind() != 0xC0 && e.kind() != 0xD0) body.push_back(e.data2 & 0x7F);
      }
    }
    delta(std::max(tick, t.end_tick));
    body.insert(body.end(), {kMeta, kMetaEndOfTrack, 0});
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    // The length stands before the events, which is why they are gathered in body first.
    put32(out, uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
  }
  return out;
}

TempoMap::TempoMap(const File& f) {
  if (f.smpte_fps) {
    // The 29 stands for 30000 / 1001, about 29.97 frames a second. At 25 frames of 40 ticks, a
    // tick is 1 / 1000 s.
    const double fps = f.smpte_fps == 29 ? 30000.0 / 1001.0 : double(f.smpte_fps);
    changes_.push_back({0, 0.0, 1.0 / (fps * f.ticks_per_frame)});
    return;
  }
  std::vector<std::pair<uint64_t, uint32_t>> tempos;
  for (const Track& t : f.tracks)
    for (const Event& e : t.events)
      if (e.status == kMeta && e.meta_type == kMetaTempo && t.dataOf(e).size() == 3) {
        const auto* d = reinterpret_cast<const uint8_t*>(t.dataOf(e).data());
        const uint32_t us = uint32_t(d[0]) << 16 | uint32_t(d[1]) << 8 | d[2];
        // A tempo of 0 is passed over, since it would make time stand still.
        if (us > 0) tempos.push_back({e.tick, us});
      }
  // The sort is stable, so among tempos at the same tick the last one in track and event order
  // wins below.
  std::stable_sort(tempos.begin(), tempos.end(), [](auto& a, auto& b) { return a.first < b.first; });
  const double quarter = double(f.ticks_per_quarter);
  // There must be an entry at tick 0, which seconds relies on; a tempo event at tick 0 replaces
  // its rate.
  changes_.push_back({0, 0.0, kDefaultTempoUsPerQuarter / 1e6 / quarter});
  for (const auto& [tick, us] : tempos) {
    const Change& last = changes_.back();
    // With 500 ticks a quarter, the default is 0.001 s a tick. A tempo of 1000000 at tick 1000
    // starts at 1.0 s and runs at 0.002 s a tick, so tick 1500 falls at 2.0 s.
    const double s = last.seconds + double(tick - last.tick) * last.per_tick_s;
    if (tick == last.tick)
      changes_.back().per_tick_s = us / 1e6 / quarter;
    else
      changes_.push_back({tick, s, us / 1e6 / quarter});
  }
}

double TempoMap::seconds(uint64_t tick) const {
  // Finds the first change after the tick; the one before it is in force. That one exists because
  // the first change is at tick 0, so `it` is never the beginning. A tick exactly on a change uses
  // that change.
  auto it = std::upper_bound(changes_.begin(), changes_.end(), tick,
                             [](uint64_t t, const Change& c) { return t < c.tick; });
  const Change& c = *(it - 1);
  return c.seconds + double(tick - c.tick) * c.per_tick_s;
}

}  // namespace vorsel::midi
