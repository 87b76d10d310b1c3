#pragma once
// An audio file (captures/audio_file.h) whose last frames may fade out. The end of a run is known only
// when it comes (a song's N-th restart), so the frames of the fade are held
// back until the file is closed, and only then written with their gains:
// the capture never needs a second run. Memory: the fade's frames, 176 kB a
// second.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "captures/audio_file.h"

namespace vorsel {

// Linear in amplitude, to silence: a frame r frames before the end (r = 1
// for the last) keeps (r - 1) / fade_frames of its level, so the last frame
// of the file is 0 and the frame before the fade keeps it whole. Rounded to
// the nearest, halves away from zero; integer arithmetic, so every machine
// writes the same bytes.
int16_t fadedSample(int16_t sample, uint64_t frames_before_end, uint64_t fade_frames);

class AudioCapture {
 public:
  // fade_frames 0: no fade.
  bool open(const std::string& path, const AudioEncoding& encoding, uint64_t fade_frames, std::string& error);
  // Before the first frames reach the file (AudioFileWriter::setTitle).
  void setTitle(std::string title) { audio_.setTitle(std::move(title)); }
  bool append(const int16_t* stereo, size_t frames, std::string& error);
  // Writes the held frames, faded, and ends the file.
  bool close(std::string& error) { return finish(error) && audio_.commit(error); }
  // close() in two steps, for a set of files that appear together.
  bool finish(std::string& error);
  bool commit(std::string& error) { return audio_.commit(error); }
  const std::string& path() const { return audio_.path(); }

  bool isOpen() const { return audio_.isOpen(); }
  // Written and held back.
  uint64_t frames() const { return audio_.framesWritten() + held_.size() / 2; }

 private:
  AudioFileWriter audio_;
  uint64_t fade_frames_ = 0;
  std::vector<int16_t> held_;  // the newest frames, at most fade_frames_ of them
};

}  // namespace vorsel
