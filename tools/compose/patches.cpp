// SPDX-License-Identifier: LGPL-2.1-or-later
// The built-in FM patches. Each is two operators in FM (the modulator bends
// the carrier's phase) or, where noted, additive (both heard). Values in the
// file's order: carrier character, level, attack/decay, sustain/release, then
// the modulator's. Character: tremolo 0x80, vibrato 0x40, sustain 0x20,
// key-scale rate 0x10, frequency multiple 0-15. Level: key-scale level in
// bits 6-7, attenuation 0-63 in steps of 0.75 dB. Attack/decay and
// sustain/release: one rate or level per nibble (15 is fastest; sustain
// level 0 is loudest). The connection value is register C0: feedback × 2,
// plus 1 for additive.
#include <string_view>

#include "tools/compose/compose.h"

namespace vorsel::compose {

namespace {

constexpr Patch kPatches[] = {
    // Struck or plucked: both operators decay all the way (sustain level
    // 15), the modulator faster, so the attack is bright and the tail mellow.
    {"piano", {0x01, 0x00, 0xF2, 0xF5, 0x01, 0x5A, 0xF4, 0xF5}, 0x04, "struck strings, bright attack and a mellow tail"},
    {"harpsichord", {0x01, 0x00, 0xF3, 0xF6, 0x01, 0x12, 0xF5, 0xF6}, 0x0A, "plucked, bright and quick"},
    {"guitar", {0x01, 0x00, 0xF3, 0xF5, 0x03, 0x22, 0xF5, 0xF6}, 0x06, "plucked nylon string"},
    // Sustained, additive: a voice at the note with a little feedback and a
    // pure voice an octave up, like two organ stops; a quick release.
    {"organ", {0x22, 0x0A, 0xF0, 0x08, 0x21, 0x02, 0xF0, 0x08}, 0x07, "two organ stops, 8' and 4'"},
    // A plucked bass that then sustains: the modulator's brightness falls away.
    {"bass", {0x21, 0x00, 0xF4, 0x27, 0x01, 0x18, 0xF6, 0x58}, 0x08, "plucked electric bass"},
    // Slow-ish attack and light modulation: nearly a sine, with vibrato.
    {"flute", {0x61, 0x00, 0x76, 0x07, 0x61, 0x28, 0x86, 0x07}, 0x06, "soft attack, nearly pure, vibrato"},
    // A modulator at twice the note gives the odd harmonics of a clarinet.
    {"clarinet", {0x61, 0x00, 0xA6, 0x07, 0x22, 0x1E, 0xA6, 0x07}, 0x00, "hollow reed, odd harmonics"},
    {"oboe", {0x61, 0x00, 0xB6, 0x08, 0x23, 0x24, 0xB6, 0x08}, 0x02, "nasal double reed"},
    // The modulator's attack is slower than the carrier's: the tone grows
    // brighter as the bow bites; feedback gives a saw-like edge.
    {"strings", {0x61, 0x00, 0x65, 0x16, 0x61, 0x18, 0x55, 0x16}, 0x0A, "bowed string ensemble"},
    {"pad", {0x61, 0x06, 0x43, 0x05, 0x61, 0x24, 0x43, 0x05}, 0x02, "slow, soft background chords"},
    // Brass: the brightness swells after the onset.
    {"brass", {0x21, 0x00, 0x86, 0x17, 0x21, 0x15, 0x74, 0x27}, 0x0C, "brass section"},
    // A modulator at seven times the note gives sparse, metallic partials
    // that die away before the long sine tail.
    {"bell", {0x01, 0x00, 0xF3, 0x13, 0x07, 0x1E, 0xF5, 0x55}, 0x00, "struck bell, long ring"},
    {"marimba", {0x01, 0x00, 0xF5, 0xF6, 0x04, 0x1E, 0xF8, 0xF8}, 0x00, "wooden bars, short and round"},
    // Percussion: a noisy modulator (full feedback) and fast decays.
    {"tom", {0x01, 0x00, 0xF7, 0x07, 0x01, 0x10, 0xF9, 0x09}, 0x0E, "pitched drum"},
    {"snare", {0x01, 0x00, 0xF8, 0x08, 0x0F, 0x00, 0xF7, 0x07}, 0x0E, "noise burst"},
    {"hihat", {0x0F, 0x00, 0xFA, 0x0A, 0x0F, 0x00, 0xFA, 0x0A}, 0x0E, "short high noise"},
};

}  // namespace

std::span<const Patch> patchLibrary() { return kPatches; }

const Patch* findPatch(std::string_view name) {
  for (const Patch& p : kPatches)
    if (name == p.name) return &p;
  return nullptr;
}

}  // namespace vorsel::compose
