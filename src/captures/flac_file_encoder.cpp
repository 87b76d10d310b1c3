// SPDX-License-Identifier: LGPL-2.1-or-later
#include "captures/flac_file_encoder.h"

#include <algorithm>
#include <vector>

#include "captures/flac_encoder.h"

namespace vorsel {

namespace {

// Packs interleaved stereo samples into a FLAC file, one block of kBlockFrames at a time.
// Construction writes a provisional stream header and the comments; write() encodes every full
// block and holds the remainder in block_; end() encodes that remainder as the short last frame,
// then replaces the header. So end() must follow the last write(), and the file must outlive this
// object, which keeps only a reference.
class FlacFileEncoder final : public AudioEncoder {
 public:
  FlacFileEncoder(OutputFile& file, const std::string& title) : file_(file) {
    const auto header = encoder_.streamHeader();
    file_.write(header.data(), header.size());
    std::vector<std::string> comments;
    if (!title.empty()) comments.push_back("title=" + title);
    comments.push_back("software=vorsel " VORSEL_VERSION);
    const std::vector<uint8_t> block = flac::Encoder::commentBlock("vorsel " VORSEL_VERSION, comments);
    file_.write(block.data(), block.size());
    block_.reserve(2 * flac::kBlockFrames);
    encoded_.reserve(flac::kMostFrameBytes);
  }
  bool write(const int16_t* samples, size_t frames, std::string& error) override {
    // Whole blocks straight from the caller's samples; the rest gathered.
    while (frames > 0) {
      // Only while nothing is held back: otherwise these samples would overtake the older ones in
      // block_.
      if (block_.empty() && frames >= size_t(flac::kBlockFrames)) {
        encodeBlock(samples, flac::kBlockFrames);
        samples += 2 * flac::kBlockFrames, frames -= flac::kBlockFrames;
        continue;
      }
      // block_ counts samples, two a frame: with 2000 held (1000 frames), at most 3096 frames are
      // taken, so it never exceeds one block.
      const size_t taken = std::min(frames, size_t(flac::kBlockFrames) - block_.size() / 2);
      block_.insert(block_.end(), samples, samples + 2 * taken);
      samples += 2 * taken, frames -= taken;
      if (block_.size() == 2 * size_t(flac::kBlockFrames)) {
        encodeBlock(block_.data(), flac::kBlockFrames);
        block_.clear();
      }
    }
    return !file_.failed() || (error = file_.failureText(), false);
  }
  bool end(uint64_t, std::string& error) override {
    if (!block_.empty()) encodeBlock(block_.data(), int(block_.size() / 2));
    block_.clear();
    // Only now are the frame count, frame sizes and MD5 final; the header's size is fixed, so it
    // overwrites the first one exactly.
    const auto header = encoder_.streamHeader();
    file_.writeAt(0, header.data(), header.size());
    return !file_.failed() || (error = file_.failureText(), false);
  }

 private:
  void encodeBlock(const int16_t* samples, int frames) {
    encoded_.clear();
    encoder_.encodeFrame(samples, frames, encoded_);
    file_.write(encoded_.data(), encoded_.size());
  }

  OutputFile& file_;
  flac::Encoder encoder_;
  std::vector<int16_t> block_;
  std::vector<uint8_t> encoded_;
};

}  // namespace

bool isOwnFlac(const AudioEncoding& encoding) {
  return encoding.format == AudioFormat::Flac && encoding.quality <= AudioEncoding::kDefaultQuality;
}

std::unique_ptr<AudioEncoder> startFlacFileEncoder(OutputFile& file, const std::string& title) {
  return std::make_unique<FlacFileEncoder>(file, title);
}

}  // namespace vorsel
