// SPDX-License-Identifier: LGPL-2.1-or-later
// A piece too long for one song, as consecutive songs that keep every note:
// each song takes as many whole bars as its rows hold (found by halving,
// each try one writing of the score), the next starts at the bar line where
// it stopped. A note still sounding at a cut ends there.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/midi/midi_import.h"

namespace vorsel::midi {

namespace {

std::string seconds(long long cs) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", double(cs) / 100.0);
  return text;
}

bool fits(const WrittenScore& w) {
  for (size_t e : w.entries)
    if (e > size_t(kMaxNoteStreamEntries) / (w.entries.size() + 1)) return false;
  return true;
}

// The voices' notes from one time to another (the next song's first note
// excluded), in the time of the song that starts there.
struct Cut {
  double ms;
  long long cs;
};
std::vector<SongVoice> between(const std::vector<SongVoice>& voices, Cut from, Cut to, bool last, int& held) {
  std::vector<SongVoice> out;
  held = 0;
  for (const SongVoice& v : voices) {
    SongVoice part{v.patch, v.comment, {}, v.label, v.drums};
    auto first = std::lower_bound(v.notes.begin(), v.notes.end(), from.ms,
                                  [](const Note& n, double ms) { return n.start_ms < ms; });
    for (auto n = first; n != v.notes.end() && (last || n->start_ms < to.ms); ++n) {
      Note shifted = *n;
      if (!last && shifted.end_cs > to.cs) {
        shifted.end_cs = std::max(to.cs, shifted.start_cs + 1);
        ++held;
      }
      shifted.start_cs -= from.cs, shifted.end_cs -= from.cs, shifted.start_ms -= from.ms;
      part.notes.push_back(shifted);
    }
    out.push_back(std::move(part));
  }
  return out;
}

}  // namespace

BarLines::BarLines(const File& file) : tempo_(file) {
  // An SMPTE file counts no beats: its bars are its seconds.
  if (file.smpte_fps) {
    meters_.push_back({0, 0, uint64_t(std::max(1, file.smpte_fps * file.ticks_per_frame))});
    return;
  }
  std::vector<std::pair<uint64_t, uint64_t>> signatures;  // tick, bar length in ticks
  for (const Track& t : file.tracks)
    for (const Event& e : t.events)
      if (e.status == kMeta && e.meta_type == kMetaTimeSignature && t.dataOf(e).size() >= 2) {
        const auto* d = reinterpret_cast<const uint8_t*>(t.dataOf(e).data());
        if (d[0] == 0 || d[1] > 6) continue;  // no beats, or beats shorter than a 64th
        signatures.push_back({e.tick, std::max<uint64_t>(1, uint64_t(file.ticks_per_quarter) * 4 * d[0] >> d[1])});
      }
  std::stable_sort(signatures.begin(), signatures.end(), [](auto& a, auto& b) { return a.first < b.first; });
  meters_.push_back({0, 0, uint64_t(std::max(1, file.ticks_per_quarter * 4))});
  for (const auto& [tick, length] : signatures) {
    const Meter& m = meters_.back();
    if (tick == m.tick) {
      meters_.back().length = length;
      continue;
    }
    // A change within a bar starts a new one.
    const uint64_t bar = m.bar + (tick - m.tick + m.length - 1) / m.length;
    meters_.push_back({tick, bar, length});
  }
}

uint64_t BarLines::barAt(uint64_t tick) const {
  auto it = std::upper_bound(meters_.begin(), meters_.end(), tick, [](uint64_t t, const Meter& m) { return t < m.tick; });
  const Meter& m = *(it - 1);
  return m.bar + (tick - m.tick) / m.length;
}

uint64_t BarLines::tickOf(uint64_t bar) const {
  auto it = std::upper_bound(meters_.begin(), meters_.end(), bar, [](uint64_t b, const Meter& m) { return b < m.bar; });
  const Meter& m = *(it - 1);
  return m.tick + (bar - m.bar) * m.length;
}

double BarLines::ms(uint64_t bar) const { return tempo_.seconds(tickOf(bar)) * 1000.0; }

Split splitSong(const std::vector<SongVoice>& voices, const File& file, const std::string& source_name,
                long long end_cs) {
  Split s;
  const BarLines bars(file);
  uint64_t end_tick = 0;
  for (const Track& t : file.tracks) end_tick = std::max(end_tick, t.end_tick);
  // The piece's end is the last "bar line": its own bar when it ends within one.
  // A piece that ends where it starts is one bar.
  const uint64_t last_bar =
      std::max<uint64_t>(1, bars.barAt(end_tick) + (bars.tickOf(bars.barAt(end_tick)) < end_tick ? 1 : 0));
  auto cutAt = [&](uint64_t bar) {
    if (bar >= last_bar) return Cut{double(end_cs) * 10.0, end_cs};
    const double ms = bars.ms(bar);
    return Cut{ms, std::min(end_cs, std::llround(ms / 10.0))};
  };
  // The score of bars from `first` up to `to`, if it fits a song.
  auto written = [&](uint64_t first, uint64_t to, int& held) -> std::optional<WrittenScore> {
    const Cut from = cutAt(first), until = cutAt(to);
    const std::vector<SongVoice> part = between(voices, from, until, to >= last_bar, held);
    const long long length = std::max(1LL, until.cs - from.cs);
    WrittenScore w = writeScore(source_name, part, length, false);
    if (fits(w)) return w;
    w = writeScore(source_name, part, length, true);
    if (fits(w)) return w;
    if (first == 0 && to >= last_bar) s.why = rowLimitText(voices, w, end_cs);
    return std::nullopt;
  };
  for (uint64_t first = 0; first < last_bar;) {
    if (s.songs.size() == kMostSplitSongs) {
      s.error = "the piece would take more than " + std::to_string(kMostSplitSongs) + " songs";
      return s;
    }
    int held = 0;
    std::optional<WrittenScore> best = written(first, last_bar, held);
    uint64_t to = last_bar;
    if (!best) {
      // The most whole bars that fit: `fitting` fits, `over` does not.
      uint64_t fitting = first + 1, over = last_bar;
      best = written(first, fitting, held);
      if (!best) {
        s.error = "bar " + std::to_string(first + 1) + " (from " + seconds(cutAt(first).cs) +
                  ") alone needs more rows than a song holds: the piece cannot be cut at bar lines";
        return s;
      }
      int best_held = held;
      while (over - fitting > 1) {
        const uint64_t mid = fitting + (over - fitting) / 2;
        if (std::optional<WrittenScore> w = written(first, mid, held)) {
          best = std::move(w), fitting = mid, best_held = held;
        } else {
          over = mid;
        }
      }
      to = fitting;
      held = best_held;
    }
    SplitSong song;
    song.score = std::move(best->text);
    song.first_bar = first + 1;
    song.end_bar = to + 1;
    song.start_cs = cutAt(first).cs;
    song.end_cs = cutAt(to).cs;
    song.held = held;
    for (const SongVoice& v : voices)
      song.notes += size_t(std::count_if(v.notes.begin(), v.notes.end(), [&](const Note& n) {
        return n.start_ms >= cutAt(first).ms && (to >= last_bar || n.start_ms < cutAt(to).ms);
      }));
    s.songs.push_back(std::move(song));
    first = to;
  }
  return s;
}

}  // namespace vorsel::midi
