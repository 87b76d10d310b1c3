// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The OPL emulator cores behind the synthesizer (synth.h), from libadplug
// (Nuked OPL3 from its code in the machine's copy, nuked_opl3.*).
//
// Two ways to have them, one per executable: linked in (opl_emulators.cpp,
// the library vorsel_opl_cores: the window, libvorsel, the tests), or loaded
// at the first synthesizer from the module vorsel-opl-cores.so that holds the
// same code (opl_emulators_loaded.cpp: `vorsel`, whose runs without audio,
// most headless runs, then map no libadplug and no libbinio and make none of
// their two thousand symbol bindings).
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "machine/audio_sink.h"
#include "machine/time_base.h"

namespace vorsel {

// One emulator core, producing interleaved stereo frames at its rate
// (kSampleRateHz unless made for another). Measured: built as below, each core writes n stereo
// frames (2n shorts) for update(buf, n), and sound on both sides.
class OplEmulator {
 public:
  virtual ~OplEmulator() = default;
  virtual void write(uint8_t reg, uint8_t value) = 0;
  virtual void render(int16_t* stereo, int frames) = 0;
  // Brings the cores to one loudness: a full-level operator peaks near
  // +-4096 on Nuked and DOSBox's core, but near +-8192 on MAME's.
  virtual float level() const { return 1.0f; }
  // Keeps the channels outside the mask (bit q: channel q) out of the
  // output; false when the core cannot.
  virtual bool maskChannels(uint16_t /*audible*/) { return false; }
  // True only when the core can show that it puts out nothing but its
  // resting level until the next write.
  virtual bool provablySilent() const { return false; }
  // A copy of the core's whole state, which renders on exactly as this one
  // would; null when the core's state cannot be copied.
  virtual std::unique_ptr<OplEmulator> clone() const { return nullptr; }
};

// A new core of that kind, reset, rendering at rate_hz. Where the cores are
// loaded and their module cannot be, throws OplCoresMissing.
std::unique_ptr<OplEmulator> makeOplEmulator(OplCore core, int rate_hz = kSampleRateHz);

struct OplCoresMissing : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The module's one entry, for the loader: a new core of kind `core` (an
// OplCore's value) at rate_hz, owned by the caller.
extern "C" using MakeOplEmulatorFunction = OplEmulator* (*)(int core, int rate_hz);
constexpr const char* kOplCoresModule = "vorsel-opl-cores.so";
constexpr const char* kOplCoresEntry = "vorsel_make_opl_emulator";

}  // namespace vorsel
