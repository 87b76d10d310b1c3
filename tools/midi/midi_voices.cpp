// Monophonic voices from one MIDI channel's notes. Notes are taken in time
// order, a chord from its top note down, each into the first voice that is
// free at its start. A note that starts a little before the voice's last
// note ends (played legato) trims that one instead of taking a new voice.
// With every voice taken, the note that has sounded longest is shortened to
// make room; when all started with this one (a chord wider than the
// budget), this note is dropped.
#include <algorithm>

#include "tools/midi/midi_import.h"

namespace vorsel::midi {

namespace {

constexpr long long kLegatoCs = 5;  // an overlap this short is trimmed, not given a voice

}  // namespace

std::vector<std::vector<Note>> splitVoices(std::vector<Note> notes, int budget, VoiceStats& stats) {
  std::stable_sort(notes.begin(), notes.end(), [](const Note& a, const Note& b) {
    return a.start_cs != b.start_cs ? a.start_cs < b.start_cs : a.key > b.key;
  });
  std::vector<std::vector<Note>> voices;
  auto trim = [&](Note& last, long long to) {
    ++stats.shortened;
    stats.shortened_cs += last.end_cs - to;
    last.end_cs = to;
  };
  for (Note n : notes) {
    if (n.end_cs <= n.start_cs) {
      n.end_cs = n.start_cs + 1;  // a note shorter than a hundredth still sounds
      ++stats.lengthened;
    }
    std::vector<Note>* chosen = nullptr;
    for (auto& v : voices)
      if (v.back().end_cs <= n.start_cs) {
        chosen = &v;
        break;
      }
    if (!chosen)
      for (auto& v : voices)
        if (v.back().start_cs < n.start_cs && v.back().end_cs <= n.start_cs + kLegatoCs) {
          trim(v.back(), n.start_cs);
          chosen = &v;
          break;
        }
    if (!chosen && (budget < 0 || int(voices.size()) < budget)) chosen = &voices.emplace_back();
    if (!chosen && !voices.empty()) {
      auto oldest = std::min_element(voices.begin(), voices.end(), [](const auto& a, const auto& b) {
        return a.back().start_cs < b.back().start_cs;
      });
      if (oldest->back().start_cs < n.start_cs) {
        trim(oldest->back(), n.start_cs);
        chosen = &*oldest;
      }
    }
    if (!chosen) {
      ++stats.dropped;
      stats.dropped_cs += n.end_cs - n.start_cs;
      continue;
    }
    chosen->push_back(n);
  }
  return voices;
}

}  // namespace vorsel::midi
