#pragma once
// The audio capture: a RIFF WAVE file of 16-bit PCM, stereo, 44100 Hz,
// written as the samples arrive. The RIFF and data sizes are filled in when
// the file is closed, so the bytes depend only on the samples. The file
// appears under its name only when closed (captures/output_file.h).
#include <cstddef>
#include <cstdint>
#include <string>

#include "captures/output_file.h"
#include "machine/time_base.h"

namespace vorsel {

class WavWriter {
 public:
  static constexpr uint16_t kChannels = 2, kBitsPerSample = 16;
  static constexpr size_t kHeaderBytes = 44;

  WavWriter() = default;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;
  // Destroyed open, the file is abandoned: its name keeps what it held.

  bool open(const std::string& path, std::string& error);
  // frames stereo frames of interleaved left, right samples.
  bool append(const int16_t* samples, size_t frames, std::string& error);
  bool close(std::string& error) { return finish(error) && commit(error); }
  // close() in two steps, for a set of files that appear together: the
  // header, then the file under its name.
  bool finish(std::string& error);
  bool commit(std::string& error);
  const std::string& path() const { return file_.target(); }

  bool isOpen() const { return file_.isOpen(); }
  uint64_t framesWritten() const { return frames_; }

 private:
  void writeHeader();

  OutputFile file_;
  uint64_t frames_ = 0;
};

}  // namespace vorsel
