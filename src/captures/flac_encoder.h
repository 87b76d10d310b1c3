// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The player's own FLAC encoder, for the native exports and the web page
// alike: 16-bit stereo at 44100 Hz, lossless, in frames of kBlockFrames.
// Each channel of a frame is a constant, its samples verbatim, or a fixed
// predictor of order 0 to 4 (the order whose residual's magnitudes sum
// least) with its residual Rice-coded in up to 2^most_partition_order
// partitions; each frame takes the smallest of the four stereo codings
// (left and right, left and side, side and right, mid and side) as those
// sums estimate them. The stream info carries the samples' MD5, which
// decoders check.
//
// Written for speed: an export costs little more than a WAV's. libFLAC's
// linear prediction makes smaller files, at several times the cost.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vorsel::flac {

constexpr int kBlockFrames = 4096;
// "fLaC" and the stream info block: the same size at the start and the end.
constexpr size_t kStreamHeaderBytes = 42;
constexpr int kMostPartitionOrder = 8;
// Every byte a frame can take: its header, two verbatim channels of at most
// 17 bits a sample, its CRC, and the bit writer's last word.
constexpr size_t kMostFrameBytes = 16 + 2 * (1 + (size_t(kBlockFrames) * 17 + 7) / 8) + 2 + 8;

class Encoder {
 public:
  // most_partition_order: 0 to kMostPartitionOrder, the finest split of a
  // residual into partitions of their own Rice parameter searched.
  explicit Encoder(int most_partition_order = kMostPartitionOrder);
  // The stream's first bytes, with what is known so far: written first,
  // and again over the first ones once every frame is encoded. More
  // metadata blocks follow it: the stream's last is commentBlock's.
  std::array<uint8_t, kStreamHeaderBytes> streamHeader() const;
  // The last metadata block: Vorbis comments ("name=value"), the vendor
  // string first.
  static std::vector<uint8_t> commentBlock(const std::string& vendor, const std::vector<std::string>& comments);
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
    void blocks(const uint8_t* bytes, size_t count);
    std::array<uint32_t, 4> state_;
    std::array<uint8_t, 64> pending_{};
    uint64_t length_ = 0;
  };

  int most_partition_order_;
  uint64_t frames_ = 0;
  uint32_t frame_number_ = 0;
  uint32_t min_frame_bytes_ = 0, max_frame_bytes_ = 0;
  Md5 md5_;
  // A frame's channels (left, right, side, mid) and the two coded ones'
  // residuals, folded to unsigned.
  std::vector<int32_t> channels_[4];
  std::vector<uint32_t> residuals_[2];
  std::vector<uint8_t> frame_;  // the frame being written
};

}  // namespace vorsel::flac
