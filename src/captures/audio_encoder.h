// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// What turns the run's frames into an audio file's bytes: libsndfile here
// (audio_encoder.cpp), but for a FLAC up to the default quality, which is
// the player's own (flac_file_encoder.h); the web page, which has no
// libsndfile, writes WAV and that FLAC (frontends/web/page_audio_encoder.cpp).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "captures/audio_format.h"
#include "captures/output_file.h"

namespace vorsel {

struct AudioEncoding {
  static constexpr double kDefaultQuality = 0.5;

  AudioFormat format = AudioFormat::Wav;
  // 0 to 1: for FLAC (lossless at every quality), up to the default the
  // player's own encoder, above it libFLAC's compression level nearest to
  // 8 x quality (smaller, slower); the lossy formats' VBR quality (0
  // smallest, 1 best).
  double quality = kDefaultQuality;
};

class AudioEncoder {
 public:
  virtual ~AudioEncoder() = default;
  // frames stereo frames of interleaved left, right samples at 44100 Hz.
  virtual bool write(const int16_t* samples, size_t frames, std::string& error) = 0;
  // The loop a player repeats, in the frames written (44100 Hz): marked by
  // the end of an encoder whose format carries it in its tags (Ogg Vorbis
  // and Opus); ignored by the others. Before end().
  virtual void setLoop(uint64_t first_frame, uint64_t frames) { (void)first_frame, (void)frames; }
  // Completes the file; frames: how many were written.
  virtual bool end(uint64_t frames, std::string& error) = 0;
};

// An encoder writing into file (open, empty); null with the reason when it
// cannot start. The title is a tag where the format holds one.
std::unique_ptr<AudioEncoder> startAudioEncoder(OutputFile& file, const AudioEncoding& encoding,
                                                const std::string& title, std::string& error);

// Whether the format can be written here at this quality, tried without a
// file; false with the reason.
bool canWriteAudio(const AudioEncoding& encoding, std::string& error);

}  // namespace vorsel
