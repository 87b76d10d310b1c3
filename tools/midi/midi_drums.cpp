// SPDX-License-Identifier: LGPL-2.1-or-later
// Channel 10's drums on the built-in percussion patches (gm_drums.h): the
// kit gets one song channel or two. With two, the bass drum and the toms
// play on the tom patch, the snares and cymbals on one channel of the
// snare's or the hi-hat's patch, whichever plays more of them; with one,
// every hit on the patch of the most. Hits that fall together on a channel
// are merged into the one that matters most (bass drum, snare, crash, toms,
// hi-hat); each hit rings until the next, at most half a second, so that a
// hit of a millisecond sounds and costs no rest.
#include <algorithm>
#include <array>

#include "tools/midi/gm_drums.h"
#include "tools/midi/midi_import.h"

namespace vorsel::midi {

namespace {

constexpr long long kRingCs = 50;

const char* const kKitNames[3] = {"bass drum and toms", "snares", "hi-hats and cymbals"};

}  // namespace

Kit kitVoices(const std::vector<Note>& hits, int channels) {
  Kit out;
  struct Hit {
    Note note;
    const DrumSound* sound;
  };
  std::array<std::vector<Hit>, 3> by_kit;
  for (const Note& n : hits) {
    const DrumSound* sound = drumSound(n.key);
    if (!sound) {
      ++out.unknown;
      continue;
    }
    Hit h{n, sound};
    h.note.key = sound->key;
    by_kit[size_t(sound->kit)].push_back(h);
  }
  // Which kits share a channel: {drums}, {snares, cymbals}; or all three.
  std::vector<std::vector<DrumKitPart>> groups;
  using K = DrumKitPart;
  if (channels >= 3)
    groups = {{K::Drums}, {K::Snares}, {K::Cymbals}};
  else if (channels == 2)
    groups = {{K::Drums}, {K::Snares, K::Cymbals}};
  else
    groups = {{K::Drums, K::Snares, K::Cymbals}};
  for (const auto& group : groups) {
    std::vector<Hit> all;
    size_t most = 0;
    DrumKitPart patch_of = group.front();
    std::string name;
    for (DrumKitPart k : group) {
      const auto& these = by_kit[size_t(k)];
      if (these.empty()) continue;
      all.insert(all.end(), these.begin(), these.end());
      if (these.size() > most) most = these.size(), patch_of = k;
      name += (name.empty() ? "" : ", ") + std::string(kKitNames[size_t(k)]);
    }
    if (all.empty()) continue;
    std::stable_sort(all.begin(), all.end(), [](const Hit& a, const Hit& b) {
      return a.note.start_cs != b.note.start_cs ? a.note.start_cs < b.note.start_cs
                                                : a.sound->priority > b.sound->priority;
    });
    SongVoice v;
    v.patch = patch_of == K::Drums ? "tom" : patch_of == K::Snares ? "snare" : "hihat";
    v.comment = "MIDI channel 10, percussion: " + name;
    v.label = "MIDI channel 10, drums (" + name + ")";
    v.drums = true;
    for (const Hit& h : all) {
      if (!v.notes.empty() && v.notes.back().start_cs == h.note.start_cs) {
        ++out.merged;
        continue;
      }
      v.notes.push_back(h.note);
    }
    for (size_t k = 0; k < v.notes.size(); ++k) {
      Note& n = v.notes[k];
      const long long next = k + 1 < v.notes.size() ? v.notes[k + 1].start_cs : n.start_cs + kRingCs;
      n.end_cs = std::max(n.start_cs + 1, std::min(next, n.start_cs + kRingCs));
    }
    out.voices.push_back(std::move(v));
  }
  return out;
}

}  // namespace vorsel::midi
