// SPDX-License-Identifier: LGPL-2.1-or-later
// Audio files in the web page's build, which has no libsndfile: WAV, the
// same 44-byte header and samples as libsndfile writes natively, and FLAC
// by the page's own encoder (flac_encoder.h: the same samples, other
// bytes); the other formats say they are not written here. Stands in for
// captures/audio_encoder.cpp there.
#include "captures/audio_encoder.h"

#include <algorithm>
#include <vector>

#include "frontends/web/flac_encoder.h"

namespace vorsel {

namespace {

constexpr uint32_t kSampleRateHz = 44100;
constexpr uint16_t kChannels = 2, kBytesPerFrame = 4;
constexpr uint64_t kHeaderBytes = 44;
// RIFF sizes are 32 bits; a longer WAV keeps the largest whole size.
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFu - (kHeaderBytes - 8);

void put16(uint8_t* at, uint16_t v) { at[0] = uint8_t(v), at[1] = uint8_t(v >> 8); }
void put32(uint8_t* at, uint32_t v) { put16(at, uint16_t(v)), put16(at + 2, uint16_t(v >> 16)); }

// Header layout (little-endian):
//   0 "RIFF"  4 file size - 8   8 "WAVE"
//  12 "fmt "  16 16  20 format 1 (PCM)  22 channels  24 rate  28 bytes/s
//  32 bytes per frame  34 bits per sample
//  36 "data"  40 data size
void wavHeader(uint64_t frames, uint8_t (&h)[kHeaderBytes]) {
  const uint64_t data_bytes = std::min<uint64_t>(frames * kBytesPerFrame, kMaxDataBytes);
  std::copy_n("RIFF", 4, h);
  put32(h + 4, uint32_t(data_bytes + kHeaderBytes - 8));
  std::copy_n("WAVEfmt ", 8, h + 8);
  put32(h + 16, 16);
  put16(h + 20, 1);
  put16(h + 22, kChannels);
  put32(h + 24, kSampleRateHz);
  put32(h + 28, kSampleRateHz * kBytesPerFrame);
  put16(h + 32, kBytesPerFrame);
  put16(h + 34, 16);
  std::copy_n("data", 4, h + 36);
  put32(h + 40, uint32_t(data_bytes));
}

class WavEncoder final : public AudioEncoder {
 public:
  explicit WavEncoder(OutputFile& file) : file_(file) {
    uint8_t h[kHeaderBytes];
    wavHeader(0, h);
    file_.write(h, sizeof h);
  }
  bool write(const int16_t* samples, size_t frames, std::string& error) override {
    uint8_t bytes[4096];
    for (size_t i = 0; i < frames * kChannels;) {
      size_t n = 0;
      for (; n < sizeof bytes && i < frames * kChannels; n += 2) put16(&bytes[n], uint16_t(samples[i++]));
      file_.write(bytes, n);
    }
    return !file_.failed() || (error = file_.failureText(), false);
  }
  bool end(uint64_t frames, std::string& error) override {
    uint8_t h[kHeaderBytes];
    wavHeader(frames, h);
    file_.writeAt(0, h, sizeof h);
    return !file_.failed() || (error = file_.failureText(), false);
  }

 private:
  OutputFile& file_;
};

// Frames gathered into FLAC's blocks, each written as it is encoded; the
// stream info, with the count and the MD5, rewritten at the end.
class FlacFileEncoder final : public AudioEncoder {
 public:
  explicit FlacFileEncoder(OutputFile& file) : file_(file) {
    const auto header = encoder_.streamHeader();
    file_.write(header.data(), header.size());
    block_.reserve(2 * flac::kBlockFrames);
  }
  bool write(const int16_t* samples, size_t frames, std::string& error) override {
    while (frames > 0) {
      const size_t taken = std::min(frames, size_t(flac::kBlockFrames) - block_.size() / 2);
      block_.insert(block_.end(), samples, samples + 2 * taken);
      samples += 2 * taken, frames -= taken;
      if (block_.size() == 2 * size_t(flac::kBlockFrames)) encodeBlock();
    }
    return !file_.failed() || (error = file_.failureText(), false);
  }
  bool end(uint64_t, std::string& error) override {
    if (!block_.empty()) encodeBlock();
    const auto header = encoder_.streamHeader();
    file_.writeAt(0, header.data(), header.size());
    return !file_.failed() || (error = file_.failureText(), false);
  }

 private:
  void encodeBlock() {
    encoded_.clear();
    encoder_.encodeFrame(block_.data(), int(block_.size() / 2), encoded_);
    file_.write(encoded_.data(), encoded_.size());
    block_.clear();
  }

  OutputFile& file_;
  flac::Encoder encoder_;
  std::vector<int16_t> block_;
  std::vector<uint8_t> encoded_;
};

}  // namespace

std::unique_ptr<AudioEncoder> startAudioEncoder(OutputFile& file, const AudioEncoding& encoding, const std::string&,
                                                std::string& error) {
  if (!canWriteAudio(encoding.format, error)) return nullptr;
  if (encoding.format == AudioFormat::Flac) return std::make_unique<FlacFileEncoder>(file);
  return std::make_unique<WavEncoder>(file);
}

bool canWriteAudio(AudioFormat format, std::string& error) {
  if (format == AudioFormat::Wav || format == AudioFormat::Flac) return true;
  error = std::string(audioFormatName(format)) + " files are not written in the web page; WAV and FLAC are";
  return false;
}

}  // namespace vorsel
