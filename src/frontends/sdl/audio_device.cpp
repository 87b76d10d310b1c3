// SPDX-License-Identifier: LGPL-2.1-or-later
#include "frontends/sdl/audio_device.h"

#include <cstring>

namespace vorsel {

// Opens SDL's default output paused and feeds it from a RealtimeAudio on SDL's audio thread. open
// must succeed before start, which sets the source and the clock under the device lock, so that no
// pull sees one without the other, and then unpauses. Each pull passes SDL's buffer on to render,
// or fills it with zeros while there is no source. close does nothing when no device is held.
bool AudioDevice::open(std::string& error) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = SDL_GetError();
    return false;
  }
  SDL_AudioSpec wanted{}, obtained{};
  wanted.freq = kSampleRateHz;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 2;
  wanted.samples = RealtimeAudio::kBufferFrames;
  wanted.callback = &AudioDevice::pull;
  wanted.userdata = this;
  device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (device_ == 0) {
    error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  buffer_frames_ = obtained.samples;
  return true;
}

void AudioDevice::start(RealtimeAudio& audio, const MonotonicClock& clock) {
  SDL_LockAudioDevice(device_);
  audio_ = &audio;
  clock_ = &clock;
  SDL_UnlockAudioDevice(device_);
  SDL_PauseAudioDevice(device_, 0);
}

void AudioDevice::close() {
  if (device_ == 0) return;
  SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  device_ = 0;
}

void AudioDevice::pull(void* self, Uint8* stream, int bytes) {
  auto& device = *static_cast<AudioDevice*>(self);
  if (!device.audio_) {
    std::memset(stream, 0, size_t(bytes));
    return;
  }
  // A frame is two 16-bit samples, 4 bytes, so 2048 bytes ask for 512 frames.
  device.audio_->render(reinterpret_cast<int16_t*>(stream), bytes / 4, device.clock_->now_us());
}

}  // namespace vorsel
