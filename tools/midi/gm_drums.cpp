// SPDX-License-Identifier: LGPL-2.1-or-later
// The table: bass drums and toms on the tom patch at their pitches, low to
// high; snares, claps and sticks on the snare patch; hi-hats, cymbals and
// the small shakers on the hi-hat patch, the open and the crashing lower.
// The bass drum and the snare win over what falls with them.
#include "tools/midi/gm_drums.h"

namespace vorsel::midi {

namespace {

constexpr DrumSound kTom(int key, int priority = 4) { return {DrumKitPart::Drums, "tom", key, priority}; }
constexpr DrumSound kSnare(int key, int priority = 8) { return {DrumKitPart::Snares, "snare", key, priority}; }
constexpr DrumSound kHat(int key, int priority = 2) { return {DrumKitPart::Cymbals, "hihat", key, priority}; }

constexpr int kFirst = 27;
const DrumSound kSounds[] = {
    // General MIDI Level 2's (and GS's, XG's) keys below the first's.
    kSnare(72, 3), // 27 high Q: C5
    kSnare(62, 5), // 28 slap: D4
    kSnare(69, 3), // 29 scratch push: A4
    kSnare(67, 3), // 30 scratch pull: G4
    kSnare(64, 6), // 31 sticks: E4
    kSnare(72, 3), // 32 square click: C5
    kSnare(76, 3), // 33 metronome click: E5
    kHat(86, 3),   // 34 metronome bell: D6
    kTom(36, 9),   // 35 acoustic bass drum: C2
    kTom(36, 9),   // 36 bass drum 1: C2
    kSnare(64, 6), // 37 side stick: E4
    kSnare(60),    // 38 acoustic snare: C4
    kSnare(62, 7), // 39 hand clap: D4
    kSnare(60),    // 40 electric snare: C4
    kTom(43),      // 41 low floor tom: G2
    kHat(84),      // 42 closed hi-hat: C6
    kTom(45),      // 43 high floor tom: A2
    kHat(84),      // 44 pedal hi-hat: C6
    kTom(48),      // 45 low tom: C3
    kHat(81, 3),   // 46 open hi-hat: A5
    kTom(50),      // 47 low-mid tom: D3
    kTom(53),      // 48 hi-mid tom: F3
    kHat(72, 5),   // 49 crash cymbal 1: C5
    kTom(55),      // 50 high tom: G3
    kHat(79, 3),   // 51 ride cymbal 1: G5
    kHat(72, 5),   // 52 Chinese cymbal: C5
    kHat(86, 3),   // 53 ride bell: D6
    kHat(88),      // 54 tambourine: E6
    kHat(76, 5),   // 55 splash cymbal: E5
    kSnare(67, 5), // 56 cowbell: G4
    kHat(74, 5),   // 57 crash cymbal 2: D5
    kSnare(55, 3), // 58 vibraslap: G3
    kHat(79, 3),   // 59 ride cymbal 2: G5
    kTom(62),      // 60 hi bongo: D4
    kTom(60),      // 61 low bongo: C4
    kTom(57),      // 62 mute hi conga: A3
    kTom(57),      // 63 open hi conga: A3
    kTom(52),      // 64 low conga: E3
    kTom(59),      // 65 high timbale: B3
    kTom(55),      // 66 low timbale: G3
    kSnare(72, 3), // 67 high agogo: C5
    kSnare(67, 3), // 68 low agogo: G4
    kHat(91),      // 69 cabasa: G6
    kHat(93),      // 70 maracas: A6
    kHat(96),      // 71 short whistle: C7
    kHat(91),      // 72 long whistle: G6
    kSnare(69, 3), // 73 short guiro: A4
    kSnare(67, 3), // 74 long guiro: G4
    kSnare(76, 3), // 75 claves: E5
    kSnare(72, 3), // 76 hi wood block: C5
    kSnare(67, 3), // 77 low wood block: G4
    kTom(64),      // 78 mute cuica: E4
    kTom(62),      // 79 open cuica: D4
    kHat(98),      // 80 mute triangle: D7
    kHat(98),      // 81 open triangle: D7
    // General MIDI Level 2's keys above the first's.
    kHat(93),      // 82 shaker: A6
    kHat(88),      // 83 jingle bell: E6
    kHat(98),      // 84 bell tree: D7
    kSnare(76, 3), // 85 castanets: E5
    kTom(38),      // 86 mute surdo: D2
    kTom(38),      // 87 open surdo: D2
};

}  // namespace

const DrumSound* drumSound(int gm_key) {
  const int index = gm_key - kFirst;
  if (index < 0 || index >= int(sizeof kSounds / sizeof kSounds[0])) return nullptr;
  return &kSounds[index];
}

}  // namespace vorsel::midi
