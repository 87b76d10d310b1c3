// SPDX-License-Identifier: LGPL-2.1-or-later
// A piece too long for one song, as consecutive songs that keep every note
// their voices can play: each song takes as many whole bars as its rows
// hold (found by halving; each try shares the song's nine voices out among
// the notes of its own bars and writes the score once), the next starts at
// the bar line where it stopped. A note still sounding at a cut ends there.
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

constexpr uint64_t kLeastShare = 2;  // a song cut before bars needing other voices keeps 1/2 of what its rows hold

bool fits(const WrittenScore& w) {
  for (size_t e : w.entries)
    if (e > size_t(kMaxNoteStreamEntries) / (w.entries.size() + 1)) return false;
  return true;
}

// The notes from one time to another (the next song's first note excluded),
// in the time of the song that starts there, in the order given.
struct Cut {
  double ms;
  long long cs;
};
std::vector<Note> between(const std::vector<Note>& notes, Cut from, Cut to, bool last, int& held) {
  std::vector<Note> out;
  held = 0;
  for (const Note& n : notes) {
    if (n.start_ms < from.ms || (!last && n.start_ms >= to.ms)) continue;
    Note shifted = n;
    if (!last && shifted.end_cs > to.cs) {
      shifted.end_cs = std::max(to.cs, shifted.start_cs + 1);
      ++held;
    }
    shifted.start_cs -= from.cs, shifted.end_cs -= from.cs, shifted.start_ms -= from.ms;
    out.push_back(shifted);
  }
  return out;
}

size_t notesOf(const std::vector<SongVoice>& voices) {
  size_t count = 0;
  for (const SongVoice& v : voices) count += v.notes.size();
  return count;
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

Split splitSong(const std::vector<Note>& notes, const Voicer& voicer, const File& file,
                const std::string& source_name, long long end_cs) {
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
  // The voices and score of bars from `first` up to `to`, if they fit a
  // song: the song's voices shared out among its own notes.
  struct Written {
    WrittenScore score;
    Voiced voiced;
    int held = 0;
  };
  uint64_t first_guess = 0;
  // From the song's first bar, the fewest bars whose exact score did not
  // fit: more bars are written sparingly at once.
  std::pair<uint64_t, uint64_t> exact_over{UINT64_MAX, UINT64_MAX};
  auto written = [&](uint64_t first, uint64_t to, bool lossless) -> std::optional<Written> {
    const Cut from = cutAt(first), until = cutAt(to);
    Written w;
    w.voiced = voicer(between(notes, from, until, to >= last_bar, w.held));
    if (lossless && w.voiced.dropped > 0) return std::nullopt;
    const long long length = std::max(1LL, until.cs - from.cs);
    if (exact_over.first != first || to < exact_over.second) {
      w.score = writeScore(source_name, w.voiced.voices, length, false);
      if (fits(w.score)) return w;
      if (exact_over.first != first || to < exact_over.second) exact_over = {first, to};
    }
    w.score = writeScore(source_name, w.voiced.voices, length, true);
    if (fits(w.score)) return w;
    if (first == 0 && to >= last_bar) {
      s.why = rowLimitText(w.voiced.voices, w.score, end_cs);
      // The first song's length to start from: the share of the piece
      // its fullest channel's rows hold, a little under.
      double share = 1.0;
      for (size_t e : w.score.entries)
        share = std::min(share, double(kMaxNoteStreamEntries) / double(w.score.entries.size() + 1) / double(std::max<size_t>(1, e)));
      first_guess = uint64_t(double(last_bar) * share * 0.9);
    }
    return std::nullopt;
  };
  uint64_t previous = 0;  // the last song's bars
  for (uint64_t first = 0; first < last_bar;) {
    if (s.songs.size() == kMostSplitSongs) {
      s.error = "the piece would take more than " + std::to_string(kMostSplitSongs) + " songs";
      return s;
    }
    // The whole rest first (the piece may fit one song); else the most
    // whole bars that fit, found by galloping from the last song's length
    // (the first's: from the share of the piece its rows hold) and halving,
    // so that each try writes about a song, not the rest of the piece.
    std::optional<Written> best = first == 0 ? written(first, last_bar, false) : std::nullopt;
    uint64_t to = last_bar;
    if (!best) {
      // `fitting` fits, `over` does not.
      uint64_t fitting = first + 1, over = last_bar;
      best = written(first, fitting, false);
      if (!best) {
        s.error = "bar " + std::to_string(first + 1) + " (from " + seconds(cutAt(first).cs) +
                  ") alone needs more rows than a song holds: the piece cannot be cut at bar lines";
        return s;
      }
      for (uint64_t step = std::max<uint64_t>(first == 0 ? first_guess : previous, 2); fitting < over;) {
        const uint64_t next = std::min(over, first + step);
        if (next <= fitting) break;
        std::optional<Written> w = written(first, next, false);
        if (!w) {
          over = next;
          break;
        }
        best = std::move(w), fitting = next;
        if (next == last_bar) break;
        step *= 2;
      }
      while (over - fitting > 1) {
        const uint64_t mid = fitting + (over - fitting) / 2;
        if (std::optional<Written> w = written(first, mid, false)) {
          best = std::move(w), fitting = mid;
        } else {
          over = mid;
        }
      }
      to = fitting;
      // A song that drops notes for want of voices ends before the bars
      // that need them, when it still keeps half the bars its rows hold
      // without dropping any (so that a piece whose parts change often is
      // not cut into many short songs): the next song shares its voices
      // out for those bars.
      if (best->voiced.dropped > 0 && to - first > 1) {
        uint64_t lossless = first + (to - first + kLeastShare - 1) / kLeastShare, lossy = to;
        std::optional<Written> kept = written(first, lossless, true);
        while (kept && lossy - lossless > 1) {
          const uint64_t mid = lossless + (lossy - lossless) / 2;
          if (std::optional<Written> w = written(first, mid, true)) {
            kept = std::move(w), lossless = mid;
          } else {
            lossy = mid;
          }
        }
        if (kept) best = std::move(kept), to = lossless;
      }
    }
    previous = to - first;
    SplitSong song;
    song.score = std::move(best->score.text);
    song.first_bar = first + 1;
    song.end_bar = to + 1;
    song.start_cs = cutAt(first).cs;
    song.end_cs = cutAt(to).cs;
    song.held = best->held;
    song.notes = notesOf(best->voiced.voices);
    song.report = std::move(best->voiced.report);
    s.songs.push_back(std::move(song));
    first = to;
  }
  return s;
}

}  // namespace vorsel::midi
