// SPDX-License-Identifier: LGPL-2.1-or-later
#include "captures/audio_file.h"

#include <algorithm>
#include <cstring>
#include <iterator>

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
  taken_ = 0;
  return file_.create(path, error);
}

bool AudioFile::drain(Synth& synth, uint64_t until_us, uint64_t end_us, std::string& error) {
  synth.renderUntil(std::min(until_us, end_us));
  synth.takeSamples(drained_);
  // The drained frames are first to first + count of the output; the file
  // holds those from the start on, up to the end.
  const uint64_t first = taken_, count = drained_.size() / 2;
  taken_ += count;
  const uint64_t from = std::clamp(start_frame_, first, first + count);
  const uint64_t to = std::clamp(frameAt(end_us), from, first + count);
  return append(drained_.data() + 2 * (from - first), size_t(to - from), error);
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
  if (loopIsWhole()) encoder_->setLoop(loop_start_ - start_frame_, loop_end_ - loop_start_);
  if (!encoder_->end(encoded_frames_, end_error) && ok) error = end_error, ok = false;
  encoder_.reset();
  if (ok) markLoop();
  if (ok && file_.failed()) error = file_.failureText(), ok = false;
  return ok;
}

bool AudioFile::loopIsWhole() const {
  // A loop with a fade in it would repeat the fading; one that is not whole
  // in the file has nothing to repeat.
  return loop_end_ > loop_start_ && fade_frames_ == 0 && loop_start_ >= start_frame_ &&
         loop_end_ <= start_frame_ + encoded_frames_;
}

// The Ogg formats' encoder marks the loop itself (AudioEncoder::setLoop).
void AudioFile::markLoop() {
  if (!loopIsWhole()) return;
  if (encoding_.format == AudioFormat::Flac) return tagFlacLoop();
  if (encoding_.format != AudioFormat::Wav) return;
  // A RIFF size that would not fit in its 32 bits marks nothing.
  if (file_.size() + 68 - 8 > 0xFFFFFFFFu) return;
  uint8_t riff[4];
  if (!file_.readAt(0, riff, 4) || std::memcmp(riff, "RIFF", 4) != 0) return;
  // smpl: manufacturer, product, the sample period in ns, the MIDI unity
  // note (60), its pitch fraction, the SMPTE format and offset, one loop and
  // no sampler data; the loop: its cue point, type 0 (forward), its first
  // and last frames (the last one played), no fraction, played for ever.
  const uint32_t fields[15] = {0, 0, uint32_t((1'000'000'000ull + kSampleRateHz / 2) / kSampleRateHz), 60, 0, 0, 0, 1,
                               0, 0, 0, uint32_t(loop_start_ - start_frame_), uint32_t(loop_end_ - 1 - start_frame_),
                               0, 0};
  uint8_t chunk[8 + sizeof fields];
  static_assert(sizeof chunk == 68);
  std::memcpy(chunk, "smpl", 4);
  const auto put32 = [](uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * i));
  };
  put32(chunk + 4, uint32_t(sizeof fields));
  for (size_t i = 0; i < std::size(fields); ++i) put32(chunk + 8 + 4 * i, fields[i]);
  file_.write(chunk, sizeof chunk);
  uint8_t riff_size[4];
  put32(riff_size, uint32_t(file_.size() - 8));
  file_.writeAt(4, riff_size, 4);
}

bool AudioFile::commit(std::string& error) {
  if (!isOpen()) return true;
  return finish(error) && file_.commit(error);
}

// FLAC: LOOPSTART and LOOPLENGTH (in frames of the file) join the Vorbis
// comments the encoder wrote (title, software), which it writes before the
// first frame, when the loop is not known yet: the comment block grows in
// place, and everything after it moves up.
void AudioFile::tagFlacLoop() {
  std::string added;
  const auto comment = [&added](const std::string& text) {
    for (int i = 0; i < 4; ++i) added.push_back(char(text.size() >> (8 * i)));
    added += text;
  };
  comment("LOOPSTART=" + std::to_string(loop_start_ - start_frame_));
  comment("LOOPLENGTH=" + std::to_string(loop_end_ - loop_start_));
  // The metadata blocks after "fLaC": a header of the last-block flag and
  // type (4: Vorbis comment) and a 24-bit big-endian length, then the body.
  uint8_t magic[4];
  if (!file_.readAt(0, magic, 4) || std::memcmp(magic, "fLaC", 4) != 0) return;
  uint64_t at = 4;
  for (;;) {
    uint8_t header[4];
    if (!file_.readAt(at, header, 4)) return;
    const uint32_t length = uint32_t(header[1]) << 16 | uint32_t(header[2]) << 8 | header[3];
    if ((header[0] & 0x7F) == 4) {
      if (length + added.size() > 0xFFFFFF) return;
      uint8_t vendor_length[4], count[4];
      if (!file_.readAt(at + 4, vendor_length, 4)) return;
      const uint64_t count_at = at + 8 + (uint32_t(vendor_length[0]) | uint32_t(vendor_length[1]) << 8 |
                                          uint32_t(vendor_length[2]) << 16 | uint32_t(vendor_length[3]) << 24);
      if (!file_.readAt(count_at, count, 4)) return;
      // Moved from the end back, so that nothing is read after it was
      // overwritten.
      const uint64_t insert_at = at + 4 + length, old_size = file_.size();
      file_.write(std::string(added.size(), '\0'));
      std::vector<uint8_t> piece(1 << 16);
      for (uint64_t end = old_size; end > insert_at;) {
        const size_t n = size_t(std::min<uint64_t>(piece.size(), end - insert_at));
        if (!file_.readAt(end - n, piece.data(), n)) return;
        file_.writeAt(end - n + added.size(), piece.data(), n);
        end -= n;
      }
      file_.writeAt(insert_at, added.data(), added.size());
      const uint32_t new_length = length + uint32_t(added.size());
      const uint8_t new_header[3] = {uint8_t(new_length >> 16), uint8_t(new_length >> 8), uint8_t(new_length)};
      file_.writeAt(at + 1, new_header, 3);
      const uint32_t new_count =
          (uint32_t(count[0]) | uint32_t(count[1]) << 8 | uint32_t(count[2]) << 16 | uint32_t(count[3]) << 24) + 2;
      const uint8_t count_bytes[4] = {uint8_t(new_count), uint8_t(new_count >> 8), uint8_t(new_count >> 16),
                                      uint8_t(new_count >> 24)};
      file_.writeAt(count_at, count_bytes, 4);
      return;
    }
    if (header[0] & 0x80) return;  // the last block: no comments to join
    at += 4 + length;
  }
}

}  // namespace vorsel
