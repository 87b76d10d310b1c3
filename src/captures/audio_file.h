// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// An audio file of the run: the one writer between the mix and the file. It
// drains a synthesizer's 16-bit stereo frames at 44100 Hz, holds back the
// frames of a fade, and hands them to the format's encoder
// (captures/audio_encoder.h: WAV, Ogg Vorbis, Opus or MP3 through
// libsndfile, FLAC by the player's own encoder or libFLAC's), which writes through the output layer (captures/output_file.h):
// the file appears under its name only when committed, and a failed write
// leaves the name as it was.
//
// WAV stays as plain as it always was: a 44-byte header and the samples, no
// tags (a LIST chunk would change every WAV's bytes); only a file given a
// loop (setLoop) ends with a `smpl` chunk after its samples, the loop's first
// and last frames in it (a sampler's forward loop, played for ever). A FLAC,
// Ogg Vorbis or Opus file given one has LOOPSTART and LOOPLENGTH (in the
// stream's samples: Opus's at 48000 Hz) among its comments. The other formats
// carry the title and the software's name and version (MP3 the title only). Their
// encoders start with the first frames, so the title must be set before them.
//
// The end of a run is known only when it comes (a song's N-th restart), so
// the frames of a fade are held back until the file is finished, and only
// then written with their gains: the capture never needs a second run.
// Memory: the fade's frames, 176 kB a second.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "captures/audio_encoder.h"
#include "captures/fade.h"
#include "captures/output_file.h"

namespace vorsel {

class Synth;

class AudioFile {
 public:
  // A WAV is this header and the samples.
  static constexpr size_t kWavHeaderBytes = 44;

  AudioFile();
  AudioFile(const AudioFile&) = delete;
  AudioFile& operator=(const AudioFile&) = delete;
  ~AudioFile();  // abandons an uncommitted file

  // fade_frames 0: no fade.
  bool open(const std::string& path, const AudioEncoding& encoding, uint64_t fade_frames, std::string& error);
  bool open(const std::string& path, const AudioEncoding& encoding, std::string& error) {
    return open(path, encoding, 0, error);
  }
  // The file begins at frame `frame` of the synthesizer's output (--start):
  // the frames before it are left out. Before the first drain.
  void setStartFrame(uint64_t frame) { start_frame_ = frame; }
  // The loop a player repeats: the synthesizer's frames from start_frame up
  // to (not including) end_frame. Marked (a WAV's smpl chunk, the other
  // formats' comments) when the loop lies whole within the file and no fade
  // is in it. Before finish().
  void setLoop(uint64_t start_frame, uint64_t end_frame) { loop_start_ = start_frame, loop_end_ = end_frame; }
  // The title tag, taken when the first frames are written.
  void setTitle(std::string title) { title_ = std::move(title); }
  // Renders the synthesizer up to until_us and takes what it has rendered,
  // the frames from end_us on left out: the file ends there.
  bool drain(Synth& synth, uint64_t until_us, uint64_t end_us, std::string& error);
  // frames stereo frames of interleaved left, right samples.
  bool append(const int16_t* stereo, size_t frames, std::string& error);
  // close() in two steps, for a set of files that appear together: the end
  // of the encoding (the held frames written, faded), then the file under
  // its name.
  bool finish(std::string& error);
  bool commit(std::string& error);
  bool close(std::string& error) { return finish(error) && commit(error); }

  const std::string& path() const { return file_.target(); }
  bool isOpen() const { return file_.isOpen(); }
  // Written and held back.
  uint64_t frames() const { return encoded_frames_ + held_.size() / 2; }

 private:
  bool encode(const int16_t* stereo, size_t frames, std::string& error);
  // Whether the loop is one to mark: whole in the file, no fade in it.
  bool loopIsWhole() const;
  // After the encoder's end: the smpl chunk, when the WAV has a loop, or
  // the FLAC's loop comments.
  void markLoop();
  void tagFlacLoop();

  OutputFile file_;  // outlives the encoder, which writes into it
  AudioEncoding encoding_;
  std::string title_;
  std::unique_ptr<AudioEncoder> encoder_;
  uint64_t encoded_frames_ = 0;
  uint64_t fade_frames_ = 0;
  std::vector<int16_t> held_;     // the newest frames, at most fade_frames_ of them
  std::vector<int16_t> drained_;  // the last drain's, kept for the next
  bool finished_ = false;
  uint64_t start_frame_ = 0;  // of the synthesizer's output, the file's first
  uint64_t taken_ = 0;        // frames taken from the synthesizer so far
  uint64_t loop_start_ = 0, loop_end_ = 0;  // none while equal
};

}  // namespace vorsel
