// SPDX-License-Identifier: LGPL-2.1-or-later
#include "captures/audio_file.h"

#include <algorithm>

#include "machine/synth.h"
#include "machine/time_base.h"

namespace vorsel {

AudioFile::AudioFile() = default;

AudioFile::~AudioFile() = default;

bool AudioFile::open(const std::string& path, const AudioEncoding& encoding, uint64_t fade_frames,
                     std::string& error) {
  encoder_.reset();
  encoding_ = encoding;
  encoded_frames_ = 0;
  fade_frames_ = fade_frames;
  held_.clear();
  finished_ = false;
  return file_.create(path, error);
}

bool AudioFile::drain(Synth& synth, uint64_t until_us, uint64_t end_us, std::string& error) {
  synth.renderUntil(std::min(until_us, end_us));
  synth.takeSamples(drained_);
  const uint64_t end_frame = frameAt(end_us);
  const size_t frames =
      size_t(std::min<uint64_t>(drained_.size() / 2, end_frame - std::min(end_frame, this->frames())));
  return append(drained_.data(), frames, error);
}

bool AudioFile::encode(const int16_t* stereo, size_t frames, std::string& error) {
  if (!isOpen() || finished_) return error = "no audio file open", false;
  if (!encoder_ && !(encoder_ = startAudioEncoder(file_, encoding_, title_, error))) return false;
  if (frames == 0) return true;
  if (!encoder_->write(stereo, frames, error)) return false;
  encoded_frames_ += frames;
  return true;
}

bool AudioFile::append(const int16_t* stereo, size_t frames, std::string& error) {
  if (fade_frames_ == 0) return encode(stereo, frames, error);
  held_.insert(held_.end(), stereo, stereo + 2 * frames);
  const size_t held_frames = held_.size() / 2;
  if (held_frames <= fade_frames_) return true;
  // The oldest frames can no longer be part of the fade.
  const size_t out = held_frames - size_t(fade_frames_);
  const bool ok = encode(held_.data(), out, error);
  held_.erase(held_.begin(), held_.begin() + std::ptrdiff_t(2 * out));
  return ok;
}

bool AudioFile::finish(std::string& error) {
  if (!isOpen() || finished_) return true;
  const uint64_t held_frames = held_.size() / 2;
  for (uint64_t i = 0; i < held_frames; ++i)
    for (int side = 0; side < 2; ++side) {
      int16_t& s = held_[size_t(2 * i + side)];
      s = fadedSample(s, held_frames - i, fade_frames_);
    }
  bool ok = encode(held_.data(), size_t(held_frames), error);
  held_.clear();
  finished_ = true;
  std::string end_error;
  if (!encoder_ && !(encoder_ = startAudioEncoder(file_, encoding_, title_, end_error))) {
    if (ok) error = end_error;
    return false;
  }
  if (!encoder_->end(encoded_frames_, end_error) && ok) error = end_error, ok = false;
  encoder_.reset();
  if (ok && file_.failed()) error = file_.failureText(), ok = false;
  return ok;
}

bool AudioFile::commit(std::string& error) {
  if (!isOpen()) return true;
  return finish(error) && file_.commit(error);
}

}  // namespace vorsel
