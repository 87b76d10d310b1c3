// SPDX-License-Identifier: LGPL-2.1-or-later
#include "captures/audio_encoder.h"

#include <algorithm>
#include <vector>

#include "captures/flac_file_encoder.h"
#include "captures/ogg_loop_tags.h"
#include "captures/samplerate_library.h"
#include "captures/sndfile_library.h"

namespace vorsel {

namespace {

constexpr int kSampleRateHz = 44100, kOpusRateHz = 48000, kChannels = 2;
constexpr uint64_t kBytesPerFrame = 2 * kChannels;
// RIFF sizes are 32 bits; a longer WAV keeps the largest whole size, as most
// readers then play the data to the end of the file.
constexpr uint64_t kWavHeaderBytes = 44;
constexpr uint64_t kMaxWavDataBytes = 0xFFFFFFFFu - (kWavHeaderBytes - 8);

SF_INFO infoFor(AudioFormat format) {
  SF_INFO info{};
  info.channels = kChannels;
  info.samplerate = format == AudioFormat::Opus ? kOpusRateHz : kSampleRateHz;
  switch (format) {
    case AudioFormat::Wav: info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16; break;
    case AudioFormat::Flac: info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16; break;
    case AudioFormat::Vorbis: info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS; break;
    case AudioFormat::Opus: info.format = SF_FORMAT_OGG | SF_FORMAT_OPUS; break;
    case AudioFormat::Mp3: info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III; break;
  }
  return info;
}

bool setQuality(SNDFILE* sound, const AudioEncoding& encoding) {
  if (!audioFormatHasQuality(encoding.format)) return true;
  double quality = encoding.quality;
  if (encoding.format == AudioFormat::Flac)
    return sndfile::sf_command(sound, SFC_SET_COMPRESSION_LEVEL, &quality, sizeof quality) == SF_TRUE;
  if (encoding.format == AudioFormat::Mp3) {
    // libsndfile's MP3 is a constant 320 kbit/s unless told otherwise. The
    // command's result is that of re-applying a quality not yet set: false.
    int mode = SF_BITRATE_MODE_VARIABLE;
    sndfile::sf_command(sound, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
  }
  return sndfile::sf_command(sound, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality) == SF_TRUE;
}

// A file that keeps nothing, for canWriteAudio: only its length and place.
struct NullFile {
  sf_count_t length = 0, at = 0;
};

SF_VIRTUAL_IO nullFileIo() {
  SF_VIRTUAL_IO io{};
  io.get_filelen = [](void* f) { return static_cast<NullFile*>(f)->length; };
  io.seek = [](sf_count_t offset, int whence, void* f) {
    NullFile& file = *static_cast<NullFile*>(f);
    file.at = whence == SEEK_SET ? offset : whence == SEEK_CUR ? file.at + offset : file.length + offset;
    return file.at;
  };
  io.read = [](void*, sf_count_t, void*) { return sf_count_t(0); };
  io.write = [](const void*, sf_count_t count, void* f) {
    NullFile& file = *static_cast<NullFile*>(f);
    file.at += count;
    if (file.at > file.length) file.length = file.at;
    return count;
  };
  io.tell = [](void* f) { return static_cast<NullFile*>(f)->at; };
  return io;
}

// libsndfile writes through the output layer, which so sees every byte and
// every failure: a write that fails fails the file, and its name keeps what
// it held. The place is this adapter's; the file only appends or overwrites.
struct OutputPlace {
  OutputFile& file;
  sf_count_t at = 0;
};

SF_VIRTUAL_IO outputFileIo() {
  SF_VIRTUAL_IO io{};
  io.get_filelen = [](void* p) { return sf_count_t(static_cast<OutputPlace*>(p)->file.size()); };
  io.seek = [](sf_count_t offset, int whence, void* p) {
    OutputPlace& place = *static_cast<OutputPlace*>(p);
    const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? place.at : sf_count_t(place.file.size());
    if (base + offset < 0) return sf_count_t(-1);
    return place.at = base + offset;
  };
  io.read = [](void* bytes, sf_count_t count, void* p) {
    OutputPlace& place = *static_cast<OutputPlace*>(p);
    const sf_count_t size = sf_count_t(place.file.size());
    const sf_count_t n = std::max<sf_count_t>(0, std::min(count, size - place.at));
    if (n > 0 && !place.file.readAt(uint64_t(place.at), bytes, size_t(n))) return sf_count_t(0);
    place.at += n;
    return n;
  };
  io.write = [](const void* bytes, sf_count_t count, void* p) {
    OutputPlace& place = *static_cast<OutputPlace*>(p);
    if (uint64_t(place.at) == place.file.size())
      place.file.write(bytes, size_t(count));
    else
      place.file.writeAt(uint64_t(place.at), bytes, size_t(count));
    if (place.file.failed()) return sf_count_t(0);
    place.at += count;
    return count;
  };
  io.tell = [](void* p) { return static_cast<OutputPlace*>(p)->at; };
  return io;
}

void put32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * i));
}

// 44100 Hz to Opus's 48000 Hz, as floats, written as they come.
class Resampler {
 public:
  Resampler() { state_ = samplerate::src_new(SRC_SINC_MEDIUM_QUALITY, kChannels, &failure_); }
  ~Resampler() {
    if (state_) samplerate::src_delete(state_);
  }
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;
  bool ready() const { return state_ != nullptr; }
  // Why there is no state.
  const char* failure() const { return samplerate::src_strerror(failure_); }

  // end: no frames follow, so the filter's tail is written too.
  bool write(SNDFILE* sound, const float* samples, size_t frames, bool end) {
    out_.resize(kOutFrames * kChannels);
    SRC_DATA d{};
    d.data_in = samples;
    d.input_frames = long(frames);
    d.src_ratio = double(kOpusRateHz) / kSampleRateHz;
    d.end_of_input = end;
    do {
      d.data_out = out_.data();
      d.output_frames = kOutFrames;
      if (samplerate::src_process(state_, &d) != 0) return false;
      d.data_in += d.input_frames_used * kChannels;
      d.input_frames -= d.input_frames_used;
      if (d.output_frames_gen > 0 && sndfile::sf_writef_float(sound, out_.data(), d.output_frames_gen) != d.output_frames_gen)
        return false;
    } while (d.input_frames > 0 || (end && d.output_frames_gen > 0));
    return true;
  }

 private:
  static constexpr long kOutFrames = 8192;
  SRC_STATE* state_ = nullptr;
  int failure_ = 0;
  std::vector<float> out_;
};

class SndfileEncoder final : public AudioEncoder {
 public:
  SndfileEncoder(OutputFile& file, AudioFormat format) : file_(file), format_(format), place_{file} {}
  ~SndfileEncoder() override {
    if (sound_) sndfile::sf_close(sound_);
  }

  bool start(const AudioEncoding& encoding, const std::string& title, std::string& error) {
    SF_INFO info = infoFor(format_);
    io_ = outputFileIo();
    sound_ = sndfile::sf_open_virtual(&io_, SFM_WRITE, &info, &place_);
    if (!sound_) return error = failureText(nullptr), false;
    if (!setQuality(sound_, encoding))
      return error = file_.target() + ": cannot set the " + audioFormatName(format_) + " quality", false;
    if (format_ != AudioFormat::Wav) {
      if (!title.empty()) sndfile::sf_set_string(sound_, SF_STR_TITLE, title.c_str());
      sndfile::sf_set_string(sound_, SF_STR_SOFTWARE, "vorsel " VORSEL_VERSION);
    }
    if (format_ == AudioFormat::Opus && !(resampler_ = std::make_unique<Resampler>())->ready())
      return error = file_.target() + ": cannot resample to 48000 Hz for Opus (" + resampler_->failure() + ")", false;
    return true;
  }

  // The lossy encoders are given floats, their own input. libsndfile 1.2.0's
  // MP3 encoder also garbles half of what it is given as 16-bit stereo (it
  // copies a sample count as a byte count), which floats avoid.
  bool write(const int16_t* samples, size_t frames, std::string& error) override {
    bool ok;
    if (audioFormatIsLossless(format_)) {
      ok = sndfile::sf_writef_short(sound_, samples, sf_count_t(frames)) == sf_count_t(frames);
    } else {
      floats_.resize(frames * kChannels);
      // As libsamplerate's src_short_to_float_array: s / 32768.
      for (size_t i = 0; i < floats_.size(); ++i) floats_[i] = float(samples[i] / (1.0 * 0x8000));
      ok = resampler_ ? resampler_->write(sound_, floats_.data(), frames, false)
               : sndfile::sf_writef_float(sound_, floats_.data(), sf_count_t(frames)) == sf_count_t(frames);
    }
    if (!ok || file_.failed()) return error = failureText(sound_), false;
    return true;
  }

  void setLoop(uint64_t first_frame, uint64_t frames) override {
    if (format_ == AudioFormat::Vorbis || format_ == AudioFormat::Opus)
      loop_first_ = first_frame, loop_frames_ = frames;
  }

  bool end(uint64_t frames, std::string& error) override {
    const float none = 0;  // libsamplerate takes no null input, even of no frames
    bool ok = !resampler_ || resampler_->write(sound_, &none, 0, true);
    if (!ok) error = failureText(sound_);
    // An encoder's last bytes (MP3's tag, FLAC's stream info) are written by
    // the close; the file's failure is checked after it.
    const int closed = sndfile::sf_close(sound_);
    sound_ = nullptr;
    if (ok && file_.failed()) error = file_.failureText(), ok = false;
    if (closed != 0 && ok) error = file_.target() + ": " + sndfile::sf_error_number(closed), ok = false;
    // libsndfile wraps a WAV's sizes past 4 GiB; the largest whole ones
    // instead, as this player's WAV always had.
    if (ok && format_ == AudioFormat::Wav && frames * kBytesPerFrame > kMaxWavDataBytes) {
      uint8_t riff_size[4], data_size[4];
      put32(riff_size, uint32_t(kMaxWavDataBytes + kWavHeaderBytes - 8));
      put32(data_size, uint32_t(kMaxWavDataBytes));
      file_.writeAt(4, riff_size, 4);
      file_.writeAt(40, data_size, 4);
    }
    if (ok && loop_frames_ != 0) ok = tagLoop(error);
    if (ok && file_.failed()) error = file_.failureText(), ok = false;
    return ok;
  }

 private:
  // LOOPSTART and LOOPLENGTH in the stream's samples. Opus's are at 48000 Hz,
  // counted from the first sample a decoder gives (the pre-skip dropped):
  // the resampler's output is aligned with its input, and the encoder's
  // delay is the pre-skip.
  bool tagLoop(std::string& error) {
    uint64_t first = loop_first_, end = loop_first_ + loop_frames_;
    if (format_ == AudioFormat::Opus) {
      const auto at48k = [](uint64_t frame) { return (frame * kOpusRateHz + kSampleRateHz / 2) / kSampleRateHz; };
      first = at48k(first), end = at48k(end);
    }
    return tagOggLoop(file_, first, end - first, error);
  }

  // The file's own failure (a full disk) before libsndfile's account of it.
  std::string failureText(SNDFILE* sound) const {
    return file_.failed() ? file_.failureText() : file_.target() + ": " + sndfile::sf_strerror(sound);
  }

  OutputFile& file_;
  AudioFormat format_;
  OutputPlace place_;
  SF_VIRTUAL_IO io_{};
  SNDFILE* sound_ = nullptr;
  std::unique_ptr<Resampler> resampler_;  // Opus only
  uint64_t loop_first_ = 0, loop_frames_ = 0;  // none while no frames
  std::vector<float> floats_;
};

}  // namespace

std::unique_ptr<AudioEncoder> startAudioEncoder(OutputFile& file, const AudioEncoding& encoding,
                                                const std::string& title, std::string& error) {
  if (isOwnFlac(encoding)) return startFlacFileEncoder(file, title);
  auto encoder = std::make_unique<SndfileEncoder>(file, encoding.format);
  if (!encoder->start(encoding, title, error)) return nullptr;
  return encoder;
}

bool canWriteAudio(const AudioEncoding& encoding, std::string& error) {
  if (isOwnFlac(encoding)) return true;
  const AudioFormat format = encoding.format;
  NullFile file;
  SF_VIRTUAL_IO io = nullFileIo();
  SF_INFO info = infoFor(format);
  SNDFILE* sound = sndfile::sf_open_virtual(&io, SFM_WRITE, &info, &file);
  bool ok = sound != nullptr && setQuality(sound, encoding);
  // A second of silence: some encoders start only with the first frames.
  const std::vector<float> silence(size_t(info.samplerate) * kChannels, 0.0f);
  ok = ok && sndfile::sf_writef_float(sound, silence.data(), info.samplerate) == info.samplerate;
  const std::string reason = sndfile::sf_strerror(sound);
  if (sound && sndfile::sf_close(sound) != 0) ok = false;
  if (!ok) error = std::string("this libsndfile cannot write ") + audioFormatName(format) + " files (" + reason + ")";
  return ok;
}

}  // namespace vorsel
