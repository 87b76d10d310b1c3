// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// General MIDI's drum keys (channel 10) on the built-in percussion
// patches: each key to a patch and the key it is played at. The songs
// guide holds the same table.
namespace vorsel::midi {

enum class DrumKitPart { Drums, Snares, Cymbals };  // on the tom patch, the snare's, the hi-hat's

struct DrumSound {
  DrumKitPart kit;
  const char* patch;
  int key;       // the MIDI key the patch plays it at
  int priority;  // of hits that fall together on one channel, the highest sounds
};

// The sound of a drum key (General MIDI's 35-81, Level 2's 27-87), or
// nullptr for a key with none.
const DrumSound* drumSound(int gm_key);

}  // namespace vorsel::midi
