#pragma once
// The audio capture: a RIFF WAVE file of 16-bit PCM, stereo, 44100 Hz,
// written as the samples arrive. The RIFF and data sizes are filled in when
// the file is closed, so the bytes depend only on the samples.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "machine/time_base.h"

namespace vorsel {

class WavWriter {
 public:
  static constexpr uint16_t kChannels = 2, kBitsPerSample = 16;
  static constexpr size_t kHeaderBytes = 44;

  WavWriter() = default;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;
  ~WavWriter();  // closes the file if still open, ignoring errors

  bool open(const std::string& path, std::string& error);
  // frames stereo frames of interleaved left, right samples.
  bool append(const int16_t* samples, size_t frames, std::string& error);
  bool close(std::string& error);

  bool isOpen() const { return file_ != nullptr; }
  uint64_t framesWritten() const { return frames_; }

 private:
  bool writeHeader(std::string& error);

  FILE* file_ = nullptr;
  std::string path_;
  uint64_t frames_ = 0;
};

}  // namespace vorsel
