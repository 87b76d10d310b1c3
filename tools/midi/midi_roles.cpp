// SPDX-License-Identifier: LGPL-2.1-or-later
// The musical roles of the notes: the melody is the highest line (the note
// on top at each moment, whatever channel plays it), the bass the lowest.
// Found in one sweep over the starts and ends, the sounding keys in an
// ordered set: O(n log n).
#include <algorithm>
#include <set>
#include <utility>

#include "tools/midi/midi_import.h"

namespace vorsel::midi {

void markLines(std::vector<Note>& notes) {
  struct Edge {
    long long cs;
    bool starts;
    size_t note;
  };
  std::vector<Edge> edges;
  edges.reserve(2 * notes.size());
  for (size_t k = 0; k < notes.size(); ++k) {
    Note& n = notes[k];
    n.top = n.bottom = false;
    edges.push_back({n.start_cs, true, k});
    edges.push_back({std::max(n.end_cs, n.start_cs + 1), false, k});  // a note shorter than a hundredth sounds for one
  }
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) {
    return a.cs != b.cs ? a.cs < b.cs : a.starts < b.starts;  // ends first
  });
  std::set<std::pair<int, size_t>> sounding;  // (key, note)
  for (size_t e = 0; e < edges.size();) {
    const long long at = edges[e].cs;
    for (; e < edges.size() && edges[e].cs == at; ++e) {
      const std::pair<int, size_t> key{notes[edges[e].note].key, edges[e].note};
      if (edges[e].starts)
        sounding.insert(key);
      else
        sounding.erase(key);
    }
    // What sounds from here to the next edge.
    if (sounding.empty()) continue;
    notes[sounding.rbegin()->second].top = true;
    notes[sounding.begin()->second].bottom = true;
  }
}

}  // namespace vorsel::midi
