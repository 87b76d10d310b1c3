#include "captures/wav_writer.h"

#include <algorithm>
#include <cerrno>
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

WavWriter::~WavWriter() {
  std::string ignored;
  if (file_) close(ignored);
}

bool WavWriter::open(const std::string& path, std::string& error) {
  if (file_) close(error);
  file_ = std::fopen(path.c_str(), "wbe");
  if (!file_) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  path_ = path;
  frames_ = 0;
  if (writeHeader(error)) return true;
  std::fclose(file_);
  file_ = nullptr;
  return false;
}

// Header layout (little-endian):
//   0 "RIFF"  4 file size - 8   8 "WAVE"
//  12 "fmt "  16 16  20 format 1 (PCM)  22 channels  24 rate  28 bytes/s
//  32 bytes per frame  34 bits per sample
//  36 "data"  40 data size
bool WavWriter::writeHeader(std::string& error) {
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
  if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(h, 1, sizeof h, file_) != sizeof h) {
    error = path_ + ": cannot write the file";
    return false;
  }
  return true;
}

bool WavWriter::append(const int16_t* samples, size_t frames, std::string& error) {
  if (!file_) {
    error = "no WAV file open";
    return false;
  }
  if (frames == 0) return true;
  std::vector<uint8_t> bytes(frames * kBytesPerFrame);
  for (size_t i = 0; i < frames * kChannels; ++i) put16(&bytes[i * 2], uint16_t(samples[i]));
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
    error = path_ + ": cannot write the file";
    return false;
  }
  frames_ += frames;
  return true;
}

bool WavWriter::close(std::string& error) {
  if (!file_) return true;
  bool ok = writeHeader(error);
  if (std::fclose(file_) != 0 && ok) {
    error = path_ + ": cannot write the file";
    ok = false;
  }
  file_ = nullptr;
  return ok;
}

}  // namespace vorsel
