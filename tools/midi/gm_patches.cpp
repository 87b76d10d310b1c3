// SPDX-License-Identifier: LGPL-2.1-or-later
// Programs are counted from 0 here and from 1 (as General MIDI lists them)
// wherever a user reads them.
#include "tools/midi/gm_patches.h"

#include <cstdlib>
#include <string_view>

#include "tools/compose/compose.h"

namespace vorsel::midi {

namespace {

// Eight programs a row, one row for each General MIDI family.
constexpr const char* kPatchOfProgram[128] = {
    "piano", "piano", "piano", "piano", "piano", "piano", "harpsichord", "harpsichord",  // piano
    "bell", "bell", "bell", "bell", "marimba", "marimba", "bell", "harpsichord",  // chromatic percussion
    "organ", "organ", "organ", "organ", "organ", "organ", "clarinet", "organ",   // organ
    "guitar", "guitar", "guitar", "guitar", "guitar", "guitar", "guitar", "guitar",  // guitar
    "bass", "bass", "bass", "bass", "bass", "bass", "bass", "bass",              // bass
    "strings", "strings", "strings", "strings", "strings", "guitar", "guitar", "tom",  // strings
    "strings", "strings", "strings", "strings", "pad", "pad", "pad", "brass",    // ensemble
    "brass", "brass", "brass", "brass", "brass", "brass", "brass", "brass",      // brass
    "oboe", "oboe", "oboe", "oboe", "oboe", "oboe", "oboe", "clarinet",          // reed
    "flute", "flute", "flute", "flute", "flute", "flute", "flute", "flute",      // pipe
    "clarinet", "brass", "flute", "flute", "guitar", "oboe", "brass", "brass",   // synth lead
    "pad", "pad", "pad", "pad", "pad", "pad", "pad", "pad",                      // synth pad
    "pad", "pad", "bell", "pad", "pad", "pad", "pad", "pad",                     // synth effects
    "guitar", "guitar", "guitar", "harpsichord", "marimba", "oboe", "strings", "oboe",  // ethnic
    "bell", "bell", "marimba", "marimba", "tom", "tom", "tom", "hihat",          // percussive
    "hihat", "flute", "hihat", "flute", "bell", "hihat", "snare", "snare",       // sound effects
};

constexpr const char* kFamilies[16] = {"piano", "chromatic percussion", "organ", "guitar", "bass", "strings",
                                       "ensemble", "brass", "reed", "pipe", "synth lead", "synth pad",
                                       "synth effects", "ethnic", "percussive", "sound effects"};

// Each built-in patch's own program: one that the table above maps back to
// it, so that a song taken to MIDI and back keeps its patches.
struct PatchProgram {
  std::string_view patch;
  int program;
};
constexpr PatchProgram kProgramOfPatch[] = {
    {"piano", 0},     {"harpsichord", 6}, {"guitar", 24}, {"organ", 16}, {"bass", 33},    {"flute", 73},
    {"clarinet", 71}, {"oboe", 68},       {"strings", 48}, {"pad", 89},  {"brass", 61},   {"bell", 14},
    {"marimba", 12},  {"tom", 117},       {"snare", 126},  {"hihat", 119},
};

int distance(const Instrument& a, const Instrument& b) {
  const int16_t* x = &a.carrierCharacter;
  const int16_t* y = &b.carrierCharacter;
  int sum = 0;
  // Nibble by nibble: rates and levels are four bits each.
  for (int k = 0; k < 8; ++k) {
    const int u = x[k] & 0xFF, v = y[k] & 0xFF;
    sum += std::abs((u >> 4) - (v >> 4)) + std::abs((u & 15) - (v & 15));
  }
  return sum;
}

}  // namespace

const char* patchForProgram(int program) { return kPatchOfProgram[program & 127]; }

int programForInstrument(const Instrument& instrument) {
  int best = 0, best_distance = -1;
  for (const PatchProgram& p : kProgramOfPatch) {
    const compose::Patch* patch = compose::findPatch(p.patch);
    if (!patch) continue;
    const int d = distance(patch->instrument, instrument);
    if (best_distance < 0 || d < best_distance) best = p.program, best_distance = d;
  }
  return best;
}

std::string programName(int program) {
  return "program " + std::to_string((program & 127) + 1) + ", " + kFamilies[(program & 127) / 8];
}

}  // namespace vorsel::midi
