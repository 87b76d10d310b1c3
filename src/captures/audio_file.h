#pragma once
// An audio file of the run: 16-bit stereo frames at 44100 Hz in; WAV (16-bit
// PCM), FLAC (16-bit), Ogg Vorbis, Opus or MP3 out, through libsndfile
// (captures/audio_encoder.h). The file appears under its name only when
// committed (captures/output_file.h).
//
// WAV stays as plain as it always was: a 44-byte header and the samples, no
// tags (a LIST chunk would change every WAV's bytes). The other formats carry
// the title and the software's name and version (MP3 the title only). Their
// encoders start with the first frames, so the title must be set before them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "captures/audio_encoder.h"
#include "captures/output_file.h"

namespace vorsel {

class AudioFileWriter {
 public:
  // A WAV is this header and the samples.
  static constexpr size_t kWavHeaderBytes = 44;

  AudioFileWriter();
  AudioFileWriter(const AudioFileWriter&) = delete;
  AudioFileWriter& operator=(const AudioFileWriter&) = delete;
  ~AudioFileWriter();  // abandons an uncommitted file

  bool open(const std::string& path, const AudioEncoding& encoding, std::string& error);
  // The title tag, taken when the first frames are written.
  void setTitle(std::string title) { title_ = std::move(title); }
  // frames stereo frames of interleaved left, right samples.
  bool append(const int16_t* samples, size_t frames, std::string& error);
  // close() in two steps, for a set of files that appear together: the end
  // of the encoding, then the file under its name.
  bool finish(std::string& error);
  bool commit(std::string& error);
  bool close(std::string& error) { return finish(error) && commit(error); }

  const std::string& path() const { return file_.target(); }
  bool isOpen() const { return file_.isOpen(); }
  uint64_t framesWritten() const { return frames_; }

 private:
  OutputFile file_;
  AudioEncoding encoding_;
  std::string title_;
  std::unique_ptr<AudioEncoder> encoder_;
  uint64_t frames_ = 0;
  bool finished_ = false;
};

}  // namespace vorsel
