#pragma once
// A WAV file whose last frames may fade out. The end of a run is known only
// when it comes (a song's N-th restart), so the frames of the fade are held
// back until the file is closed, and only then written with their gains:
// the capture never needs a second run. Memory: the fade's frames, 176 kB a
// second.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "captures/wav_writer.h"

namespace vorsel {

// Linear in amplitude, to silence: a frame r frames before the end (r = 1
// for the last) keeps (r - 1) / fade_frames of its level, so the last frame
// of the file is 0 and the frame before the fade keeps it whole. Rounded to
// the nearest, halves away from zero; integer arithmetic, so every machine
// writes the same bytes.
int16_t fadedSample(int16_t sample, uint64_t frames_before_end, uint64_t fade_frames);

class WavCapture {
 public:
  // fade_frames 0: no fade.
  bool open(const std::string& path, uint64_t fade_frames, std::string& error);
  bool append(const int16_t* stereo, size_t frames, std::string& error);
  // Writes the held frames, faded, then the header. The file ends there.
  bool close(std::string& error) { return finish(error) && wav_.commit(error); }
  // close() in two steps, for a set of files that appear together.
  bool finish(std::string& error);
  bool commit(std::string& error) { return wav_.commit(error); }
  const std::string& path() const { return wav_.path(); }

  bool isOpen() const { return wav_.isOpen(); }
  // Written and held back.
  uint64_t frames() const { return wav_.framesWritten() + held_.size() / 2; }

 private:
  WavWriter wav_;
  uint64_t fade_frames_ = 0;
  std::vector<int16_t> held_;  // the newest frames, at most fade_frames_ of them
};

}  // namespace vorsel
