// SPDX-License-Identifier: LGPL-2.1-or-later
// Monophonic voices from one MIDI channel's notes. Notes are taken in time
// order, a chord from its top note, then its lowest (the bass before the
// inner voices), then down from the top, each into the first voice that is
// free at its start. A note that starts a little before a voice's last
// note ends (played legato) trims that one instead of taking a new voice.
// With every voice taken, the note that has sounded longest is shortened to
// make room; when all started with this one (a chord wider than the
// budget), this note is dropped.
//
// Short of voices (`by_role`), the notes of the piece's highest and lowest
// lines come first: a chord's line notes take voices before its others,
// a note of no line cuts short the longest sounding note of no line while
// there is one, rather than a note of a line, and no note struck within
// the last 5 ms is cut (a line's note takes the place of one of none).
//
// The voices wait in ordered sets (free ones by number, sounding ones by
// end and by start), so a channel of any number of notes at once is split
// in O(n log n).
#include <algorithm>
#include <set>
#include <utility>

#include "tools/midi/midi_import.h"

namespace vorsel::midi {

namespace {

constexpr long long kLegatoCs = 5;  // an overlap this short is trimmed, not given a voice
constexpr double kStrumMs = 5.0;     // short of voices, a note struck this recently is not cut

}  // namespace

std::vector<std::vector<Note>> splitVoices(std::vector<Note> notes, int budget, VoiceStats& stats, bool by_role) {
  std::stable_sort(notes.begin(), notes.end(), [](const Note& a, const Note& b) {
    return a.start_cs != b.start_cs ? a.start_cs < b.start_cs : a.key > b.key;
  });
  auto line = [](const Note& n) { return n.top || n.bottom; };
  for (size_t from = 0; from < notes.size();) {
    size_t to = from + 1;
    while (to < notes.size() && notes[to].start_cs == notes[from].start_cs) ++to;
    if (to - from >= 3) std::rotate(notes.begin() + long(from) + 1, notes.begin() + long(to) - 1, notes.begin() + long(to));
    if (by_role) std::stable_partition(notes.begin() + long(from), notes.begin() + long(to), line);
    from = to;
  }
  std::vector<std::vector<Note>> voices;
  std::set<size_t> free;                                   // by number
  std::set<std::pair<long long, size_t>> by_end, by_start;  // sounding voices whose note started before now
  std::set<std::pair<long long, size_t>> plain_by_start;    // those of them whose note is on no line
  std::vector<size_t> starting;                            // voices whose note starts now
  long long now = -1;
  auto sound = [&](size_t v) {
    by_end.insert({voices[v].back().end_cs, v});
    by_start.insert({voices[v].back().start_cs, v});
    if (!line(voices[v].back())) plain_by_start.insert({voices[v].back().start_cs, v});
  };
  auto silence = [&](size_t v) {
    by_end.erase({voices[v].back().end_cs, v});
    by_start.erase({voices[v].back().start_cs, v});
    plain_by_start.erase({voices[v].back().start_cs, v});
  };
  auto trim = [&](size_t v, long long to) {
    Note& last = voices[v].back();
    silence(v);
    ++stats.shortened;
    stats.shortened_cs += last.end_cs - to;
    last.end_cs = to;
  };
  for (Note n : notes) {
    if (n.end_cs <= n.start_cs) {
      n.end_cs = n.start_cs + 1;  // a note shorter than a hundredth still sounds
      ++stats.lengthened;
    }
    if (n.start_cs != now) {
      now = n.start_cs;
      for (size_t v : starting) sound(v);
      starting.clear();
      while (!by_end.empty() && by_end.begin()->first <= now) {
        const size_t v = by_end.begin()->second;
        silence(v);
        free.insert(v);
      }
    }
    size_t chosen = voices.size();
    // Short of voices, a note struck a few milliseconds ago (a strum) is
    // not cut to nothing: the new note gives way, as the player could not
    // key both on time on one channel.
    auto cuttable = [&](const std::set<std::pair<long long, size_t>>& sounding) {
      return !sounding.empty() && (!by_role || n.start_ms - voices[sounding.begin()->second].back().start_ms >= kStrumMs);
    };
    if (!free.empty()) {
      chosen = *free.begin();
      free.erase(free.begin());
    } else if (!by_end.empty() && by_end.begin()->first <= now + kLegatoCs) {
      chosen = by_end.begin()->second;
      trim(chosen, now);
    } else if (budget < 0 || int(voices.size()) < budget) {
      voices.emplace_back();
    } else if (by_role && !line(n) && cuttable(plain_by_start)) {
      chosen = plain_by_start.begin()->second;
      trim(chosen, now);
    } else if (cuttable(by_start)) {
      chosen = by_start.begin()->second;
      trim(chosen, now);
    } else if (by_role && line(n) && !by_start.empty() && !line(voices[by_start.begin()->second].back())) {
      // A line's note takes the place of a note of none struck just before.
      chosen = by_start.begin()->second;
      silence(chosen);
      const Note& gone = voices[chosen].back();
      ++stats.dropped;
      stats.dropped_cs += gone.end_cs - gone.start_cs;
      voices[chosen].pop_back();
    } else {
      ++stats.dropped;
      stats.dropped_cs += n.end_cs - n.start_cs;
      continue;
    }
    voices[chosen].push_back(n);
    starting.push_back(chosen);
  }
  return voices;
}

}  // namespace vorsel::midi
