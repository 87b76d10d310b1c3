// SPDX-License-Identifier: LGPL-2.1-or-later
// The voices into the song's rows. A song of C channels holds
// 32767 / (C + 1) rows, so the whole song holds about 32767 entries however
// they are shared: first the score is written exactly, then sparingly
// (fewer empty entries, lengths kept longer); what still does not fit is
// thinned as a musician would: the voices worth least (inner voices of
// chords, parts of few notes) leave first when fewer channels keep more
// notes, then each voice that is still too long loses its shortest notes
// (ornaments, passing notes) before any note of the melody's or the bass's
// line, a dropped note's time going to the note before it when that one
// ran into it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numeric>

#include "tools/midi/midi_import.h"

namespace vorsel::midi {

namespace {

size_t rowsFor(size_t channels) { return size_t(kMaxNoteStreamEntries) / (channels + 1); }

bool fits(const WrittenScore& w) {
  for (size_t e : w.entries)
    if (e > rowsFor(w.entries.size())) return false;
  return true;
}

double worthOf(const Note& n) { return 1.0 + (n.top ? 4.0 : 0.0) + (n.bottom ? 4.0 : 0.0); }

// A drum hit is worth a quarter of a pitched note: the kit gives way first.
double worthOf(const SongVoice& v) {
  double sum = 0;
  for (const Note& n : v.notes) sum += v.drums ? 0.25 : worthOf(n);
  return sum;
}

std::string seconds(double cs) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", cs / 100.0);
  return text;
}

// Drops `count` notes of the voice: not of the lines while others are left,
// the shortest first. A dropped note's time goes to the note before it when
// that one ran into it, so a run of notes stays joined.
void thin(std::vector<Note>& notes, size_t count, long long& first_cs, long long& last_cs) {
  std::vector<size_t> order(notes.size());
  std::iota(order.begin(), order.end(), size_t(0));
  auto line = [&](size_t k) { return notes[k].top || notes[k].bottom; };
  // Among notes alike, the order of the bits of their number reversed, so
  // that the dropped ones spread over the piece instead of running together.
  auto spread = [](size_t k) {
    uint32_t v = uint32_t(k), r = 0;
    for (int bit = 0; bit < 32; ++bit, v >>= 1) r = r << 1 | (v & 1);
    return r;
  };
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (line(a) != line(b)) return !line(a);
    const long long da = notes[a].end_cs - notes[a].start_cs, db = notes[b].end_cs - notes[b].start_cs;
    return da != db ? da < db : spread(a) < spread(b);
  });
  std::vector<bool> dropped(notes.size(), false);
  // The first note stays: the voice keeps its start.
  size_t done = 0;
  for (size_t k : order) {
    if (done == count) break;
    if (k == 0) continue;
    dropped[k] = true;
    ++done;
  }
  std::vector<Note> kept;
  kept.reserve(notes.size() - done);
  for (size_t k = 0; k < notes.size(); ++k) {
    if (!dropped[k]) {
      kept.push_back(notes[k]);
      continue;
    }
    first_cs = std::min(first_cs, notes[k].start_cs);
    last_cs = std::max(last_cs, notes[k].start_cs);
    Note& before = kept.back();
    if (notes[k].start_cs - before.end_cs <= 3 && notes[k].end_cs - before.start_cs <= kLongestNoteCs)
      before.end_cs = std::max(before.end_cs, notes[k].end_cs);
  }
  notes = std::move(kept);
}

}  // namespace

std::string rowLimitText(const std::vector<SongVoice>& voices, const WrittenScore& sparing, long long end_cs) {
  // The channel that runs out first.
  size_t first = 0;
  for (size_t v = 0; v < voices.size(); ++v) {
    const double at = sparing.full_ms[v], best = sparing.full_ms[first];
    if (at >= 0 && (best < 0 || at < best)) first = v;
  }
  const size_t channels = voices.size();
  return "the piece does not fit one song: " + voices[first].label + " needs " +
         std::to_string(sparing.entries[first]) + " rows, a song of " + std::to_string(channels) +
         (channels == 1 ? " channel" : " channels") + " holds " + std::to_string(rowsFor(channels)) +
         ", and runs out of them at " + seconds(std::max(0.0, sparing.full_ms[first]) / 10.0) + " of the piece's " +
         seconds(double(end_cs));
}

Fitted fitSong(std::vector<SongVoice> voices, const std::string& source_name, long long end_cs) {
  Fitted f;
  f.score = writeScore(source_name, voices, end_cs, false);
  if (fits(f.score)) {
    f.voices = std::move(voices);
    return f;
  }
  f.score = writeScore(source_name, voices, end_cs, true);
  if (fits(f.score)) {
    f.voices = std::move(voices);
    return f;
  }
  f.report.push_back(rowLimitText(voices, f.score, end_cs) +
                     "; --split writes every note as consecutive songs, cut at bar lines");

  // How many channels: the count whose voices, each thinned to the rows
  // (its notes of the lines kept first), keep the most worth; for each
  // count, the voices that keep most.
  std::vector<double> worth(voices.size()), line_worth(voices.size());
  for (size_t v = 0; v < voices.size(); ++v) {
    worth[v] = worthOf(voices[v]);
    for (const Note& n : voices[v].notes) line_worth[v] += n.top || n.bottom ? worthOf(n) : 0.0;
  }
  auto keptWorth = [&](size_t v, size_t rows) {
    const double share = std::min(1.0, double(rows) / double(std::max<size_t>(1, f.score.entries[v])));
    if (share >= 1.0) return worth[v];
    // The notes kept: the lines' first, then the others.
    const double notes = share * double(voices[v].notes.size());
    double lines = 0;
    for (const Note& n : voices[v].notes) lines += n.top || n.bottom ? 1.0 : 0.0;
    if (notes <= lines) return line_worth[v] * notes / std::max(1.0, lines);
    return line_worth[v] + (notes - lines) * (voices[v].drums ? 0.25 : 1.0);
  };
  size_t best_count = 1;
  double best = -1;
  std::vector<bool> keep(voices.size(), false);
  for (size_t count = 1; count <= voices.size(); ++count) {
    std::vector<std::pair<double, size_t>> ranked;
    for (size_t v = 0; v < voices.size(); ++v) ranked.push_back({keptWorth(v, rowsFor(count)), v});
    std::stable_sort(ranked.begin(), ranked.end(), [](auto& a, auto& b) { return a.first > b.first; });
    double kept = 0;
    for (size_t k = 0; k < count; ++k) kept += ranked[k].first;
    if (kept > best) {
      best = kept, best_count = count;
      std::fill(keep.begin(), keep.end(), false);
      for (size_t k = 0; k < count; ++k) keep[ranked[k].second] = true;
    }
  }
  std::vector<SongVoice> kept;
  for (size_t v = 0; v < voices.size(); ++v) {
    if (keep[v]) {
      kept.push_back(std::move(voices[v]));
      continue;
    }
    f.report.push_back(voices[v].label + ": left out, " + std::to_string(voices[v].notes.size()) +
                       (voices[v].notes.size() == 1 ? " note" : " notes") + ", so that the other " +
                       std::to_string(best_count) + (best_count == 1 ? " channel has" : " channels have") +
                       " rows enough");
  }

  // Each voice too long for the rows loses notes, about as many as its
  // entries are over, until all fit.
  const size_t rows = rowsFor(kept.size());
  std::vector<size_t> dropped(kept.size(), 0), notes_before(kept.size());
  std::vector<long long> first(kept.size(), end_cs), last(kept.size(), 0);
  for (size_t v = 0; v < kept.size(); ++v) notes_before[v] = kept[v].notes.size();
  for (int round = 0; round < 16; ++round) {
    f.score = writeScore(source_name, kept, end_cs, true);
    if (fits(f.score)) break;
    for (size_t v = 0; v < kept.size(); ++v) {
      const size_t entries = f.score.entries[v];
      if (entries <= rows) continue;
      const double per_note = double(entries) / double(std::max<size_t>(1, kept[v].notes.size()));
      // Aims a little under the rows: the next writing moves a few entries.
      const double excess = double(entries) - double(rows) * 0.99;
      const size_t count = std::min(kept[v].notes.size() - 1, size_t(std::ceil(excess / per_note)) + 1);
      thin(kept[v].notes, count, first[v], last[v]);
      dropped[v] += count;
    }
  }
  for (size_t v = 0; v < kept.size(); ++v)
    if (dropped[v])
      f.report.push_back(kept[v].label + ": " + std::to_string(dropped[v]) + " of " + std::to_string(notes_before[v]) +
                         " notes dropped to fit the song's " + std::to_string(rows) +
                         " rows, the shortest first, from " + seconds(double(first[v])) + " to " +
                         seconds(double(last[v])));
  f.voices = std::move(kept);
  return f;
}

}  // namespace vorsel::midi
