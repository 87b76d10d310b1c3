#include "captures/wav_writer.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vorsel {

namespace {

constexpr uint32_t kBytesPerFrame = WavWriter::kChannels * WavWriter::kBitsPerSample / 8;
// RIFF sizes are 32 bits; a longer capture keeps the largest whole size, as
// most readers then play the data to the end of the file.
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFu - (WavWriter::kHeaderBytes - 8);

void put16(uint8_t* at, uint16_t v) { at[0] = uint8_t(v), at[1] = uint8_t(v >> 8); }
void put32(uint8_t* at, uint32_t v) { put16(at, uint16_t(v)), put16(at + 2, uint16_t(v >> 16)); }

}  // namespace

bool WavWriter::open(const std::string& path, std::string& error) {
  if (!file_.create(path, error)) return false;
  frames_ = 0;
  writeHeader();
  return true;
}

// Header layout (little-endian):
//   0 "RIFF"  4 file size - 8   8 "WAVE"
//  12 "fmt "  16 16  20 format 1 (PCM)  22 channels  24 rate  28 bytes/s
//  32 bytes per frame  34 bits per sample
//  36 "data"  40 data size
void WavWriter::writeHeader() {
  const uint64_t data_bytes = std::min<uint64_t>(frames_ * kBytesPerFrame, kMaxDataBytes);
  uint8_t h[kHeaderBytes];
  std::memcpy(h + 0, "RIFF", 4);
  put32(h + 4, uint32_t(data_bytes + kHeaderBytes - 8));
  std::memcpy(h + 8, "WAVE", 4);
  std::memcpy(h + 12, "fmt ", 4);
  put32(h + 16, 16);
  put16(h + 20, 1);
  put16(h + 22, kChannels);
  put32(h + 24, kSampleRateHz);
  put32(h + 28, kSampleRateHz * kBytesPerFrame);
  put16(h + 32, kBytesPerFrame);
  put16(h + 34, kBitsPerSample);
  std::memcpy(h + 36, "data", 4);
  put32(h + 40, uint32_t(data_bytes));
  if (file_.size() == 0)
    file_.write(h, sizeof h);
  else
    file_.writeAt(0, h, sizeof h);
}

bool WavWriter::append(const int16_t* samples, size_t frames, std::string& error) {
  if (!file_.isOpen()) return error = "no WAV file open", false;
  if (frames == 0) return true;
  uint8_t bytes[4096];
  for (size_t i = 0; i < frames * kChannels;) {
    size_t n = 0;
    for (; n < sizeof bytes && i < frames * kChannels; n += 2) put16(&bytes[n], uint16_t(samples[i++]));
    file_.write(bytes, n);
  }
  frames_ += frames;
  if (file_.failed()) return error = file_.failureText(), false;
  return true;
}

bool WavWriter::finish(std::string& error) {
  if (!file_.isOpen()) return true;
  writeHeader();
  if (file_.failed()) return error = file_.failureText(), false;
  return true;
}

bool WavWriter::commit(std::string& error) { return !file_.isOpen() || file_.commit(error); }

}  // namespace vorsel
