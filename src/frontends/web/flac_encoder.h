// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// FLAC for the web page, which has no libsndfile: 16-bit stereo at
// 44100 Hz, lossless, in frames of kBlockFrames. Each frame takes the
// smallest of the four stereo codings (left and right, left and side, side
// and right, mid and side), each channel a constant, its samples verbatim,
// or the best of the fixed predictors of order 0 to 4 with its residual
// Rice-coded in up to 256 partitions. The stream info carries the samples'
// MD5, which decoders check. The bytes differ from libsndfile's (libFLAC's
// linear prediction); the samples decoded are the same.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorsel::flac {

constexpr int kBlockFrames = 4096;
// "fLaC" and the stream info block: the same size at the start and the end.
constexpr size_t kStreamHeaderBytes = 42;

class Encoder {
 public:
  Encoder();
  // The stream's first bytes, with what is known so far: written first,
  // and again over the first ones once every frame is encoded.
  std::array<uint8_t, kStreamHeaderBytes> streamHeader() const;
  // One frame of 1 to kBlockFrames stereo frames (interleaved left, right),
  // appended to out. Only the stream's last frame may be shorter.
  void encodeFrame(const int16_t* samples, int frames, std::vector<uint8_t>& out);
  uint64_t frames() const { return frames_; }

 private:
  class Md5 {
   public:
    Md5();
    void add(const uint8_t* bytes, size_t count);
    std::array<uint8_t, 16> digest() const;

   private:
    void block(const uint8_t* bytes);
    std::array<uint32_t, 4> state_;
    std::array<uint8_t, 64> pending_{};
    uint64_t length_ = 0;
  };

  uint64_t frames_ = 0;
  uint32_t frame_number_ = 0;
  uint32_t min_frame_bytes_ = 0, max_frame_bytes_ = 0;
  Md5 md5_;
};

}  // namespace vorsel::flac
