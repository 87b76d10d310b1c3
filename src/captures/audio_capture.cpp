/*
 * Passes stereo frames to the audio file but keeps the newest in held_, as they may prove to be in
 * the fade. append() lets a frame go at full level once fade_frames_ others follow it, and
 * finish() fades the rest.
 */
#include "captures/audio_capture.h"

#include <algorithm>

namespace vorsel {

int16_t fadedSample(int16_t sample, uint64_t frames_before_end, uint64_t fade_frames) {
  // With a fade of 4 frames, a sample of 1000 stays 1000 five frames before the end, becomes 750
  // at four and 0 at one.
  if (fade_frames == 0 || frames_before_end > fade_frames) return sample;
  const int64_t numerator = int64_t(sample) * int64_t(frames_before_end == 0 ? 0 : frames_before_end - 1);
  const int64_t denominator = int64_t(fade_frames);
  const int64_t half = denominator / 2;
  // Division truncates toward zero, so a negative value is rounded by its magnitude.
  return int16_t(numerator >= 0 ? (numerator + half) / denominator : -((-numerator + half) / denominator));
}

bool AudioCapture::open(const std::string& path, const AudioEncoding& encoding, uint64_t fade_frames,
                        std::string& error) {
  fade_frames_ = fade_frames;
  held_.clear();
  return audio_.open(path, encoding, error);
}

bool AudioCapture::append(const int16_t* stereo, size_t frames, std::string& error) {
  if (fade_frames_ == 0) return audio_.append(stereo, frames, error);
  held_.insert(held_.end(), stereo, stereo + 2 * frames);
  const size_t held_frames = held_.size() / 2;
  if (held_frames <= fade_frames_) return true;
  // The oldest frames can no longer be part of the fade.
  const size_t out = held_frames - size_t(fade_frames_);
  const bool ok = audio_.append(held_.data(), out, error);
  held_.erase(held_.begin(), held_.begin() + std::ptrdiff_t(2 * out));
  return ok;
}

bool AudioCapture::finish(std::string& error) {
  if (!audio_.isOpen()) return true;
  const uint64_t held_frames = held_.size() / 2;
  for (uint64_t i = 0; i < held_frames; ++i)
    for (int side = 0; side < 2; ++side) {
      int16_t& s = held_[size_t(2 * i + side)];
      // A run shorter than the fade starts already lowered: 3 held frames of a 4-frame fade keep
      // 2/4, 1/4 and 0.
      s = fadedSample(s, held_frames - i, fade_frames_);
    }
  bool ok = audio_.append(held_.data(), size_t(held_frames), error);
  held_.clear();
  // Kept apart so that the text of a failed append is not overwritten.
  std::string finish_error;
  if (!audio_.finish(finish_error) && ok) {
    error = finish_error;
    ok = false;
  }
  return ok;
}

}  // namespace vorsel
