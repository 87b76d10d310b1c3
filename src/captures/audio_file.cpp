/*
 * Joins an output file with an encoder that starts only at the first append(), or at finish() if
 * there was none; commit() finishes the encoding first if needed.
 */
#include "captures/audio_file.h"

namespace vorsel {

AudioFileWriter::AudioFileWriter() = default;

// encoder_ is declared after file_ and so is destroyed first, while the file it refers to still
// exists.
AudioFileWriter::~AudioFileWriter() = default;

bool AudioFileWriter::open(const std::string& path, const AudioEncoding& encoding, std::string& error) {
  encoder_.reset();
  encoding_ = encoding;
  frames_ = 0;
  finished_ = false;
  return file_.create(path, error);
}

bool AudioFileWriter::append(const int16_t* samples, size_t frames, std::string& error) {
  if (!isOpen() || finished_) return error = "no audio file open", false;
  if (!encoder_ && !(encoder_ = startAudioEncoder(file_, encoding_, title_, error))) return false;
  // Even an append of no frames has started the encoder by now, and with it fixed the title.
  if (frames == 0) return true;
  if (!encoder_->write(samples, frames, error)) return false;
  frames_ += frames;
  return true;
}

bool AudioFileWriter::finish(std::string& error) {
  if (!isOpen() || finished_) return true;
  finished_ = true;
  // With nothing appended, the encoder is started just to be ended.
  if (!encoder_ && !(encoder_ = startAudioEncoder(file_, encoding_, title_, error))) return false;
  const bool ok = encoder_->end(frames_, error);
  encoder_.reset();
  if (ok && file_.failed()) return error = file_.failureText(), false;
  return ok;
}

bool AudioFileWriter::commit(std::string& error) {
  if (!isOpen()) return true;
  return finish(error) && file_.commit(error);
}

}  // namespace vorsel
