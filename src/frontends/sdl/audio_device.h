// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The SDL audio output: 44100 Hz, 16-bit, stereo, pulled by SDL's audio
// thread from a RealtimeAudio. SDL converts to whatever the device wants, so
// the format seen here never changes.
#include <SDL.h>

#include <string>

#include "frontends/sdl/monotonic_clock.h"
#include "frontends/realtime_audio.h"

namespace vorsel {

class AudioDevice {
 public:
  AudioDevice() = default;
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;
  ~AudioDevice() { close(); }

  // Opens the default output, paused. False with SDL's reason.
  bool open(std::string& error);
  // The frames of one pull, known once open.
  int bufferFrames() const { return buffer_frames_; }
  // Starts pulling from audio; each pull is stamped with clock's time. Both
  // must outlive the device (or its close).
  void start(RealtimeAudio& audio, const MonotonicClock& clock);
  // Stops the pulls; none runs after it returns.
  void close();

 private:
  static void pull(void* self, Uint8* stream, int bytes);

  SDL_AudioDeviceID device_ = 0;
  int buffer_frames_ = 0;
  RealtimeAudio* audio_ = nullptr;
  const MonotonicClock* clock_ = nullptr;
};

}  // namespace vorsel
