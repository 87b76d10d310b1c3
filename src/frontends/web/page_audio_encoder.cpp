// SPDX-License-Identifier: LGPL-2.1-or-later
// Audio files in the web page's build, which has no libsndfile: WAV, the
// same 44-byte header and samples as libsndfile writes natively, and FLAC
// by the player's own encoder (captures/flac_file_encoder.h: the bytes of a
// native FLAC of the default quality, at every quality here); the other
// formats say they are not written here. Stands in for
// captures/audio_encoder.cpp there.
#include "captures/audio_encoder.h"

#include <algorithm>
#include <vector>

#include "captures/flac_file_encoder.h"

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

}  // namespace

std::unique_ptr<AudioEncoder> startAudioEncoder(OutputFile& file, const AudioEncoding& encoding,
                                                const std::string& title, std::string& error) {
  if (!canWriteAudio(encoding, error)) return nullptr;
  if (encoding.format == AudioFormat::Flac) return startFlacFileEncoder(file, title);
  return std::make_unique<WavEncoder>(file);
}

bool canWriteAudio(const AudioEncoding& encoding, std::string& error) {
  const AudioFormat format = encoding.format;
  if (format == AudioFormat::Wav || format == AudioFormat::Flac) return true;
  error = std::string(audioFormatName(format)) + " files are not written in the web page; WAV and FLAC are";
  return false;
}

}  // namespace vorsel
