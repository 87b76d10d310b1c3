// SPDX-License-Identifier: LGPL-2.1-or-later
// The C API of vorsel.h over the engine. No exception leaves it: the
// engine's only one is running out of memory.
#include "frontends/library/vorsel.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "frontends/library/engine.h"
#include "machine/synth.h"
#include "machine/time_base.h"
#include "song/song.h"

// Opening a song turns the C options into the engine's, builds an engine from the bytes and hands
// the caller a heap handle, which vorsel_close must free. The other song calls go through that
// handle, testing it for null before they touch the engine. A failed open gives its reason through
// report, as a code and a text; later calls show trouble only in what they return, with -1 for a
// length that is not known.
struct vorsel_song {
  std::unique_ptr<vorsel::Engine> engine;
  std::vector<int16_t> scratch;  // for the float render
};

namespace {

using vorsel::Engine;

// Both outputs are optional. A text too long for the buffer is cut and still ends in a zero: with
// message_size 8, "out of memory" becomes "out of ".
void report(int code, const std::string& text, int* error, char* message, size_t message_size) {
  if (error) *error = code;
  if (message && message_size > 0) {
    const size_t n = std::min(text.size(), message_size - 1);
    std::memcpy(message, text.data(), n);
    message[n] = '\0';
  }
}

int codeOf(vorsel::EngineError error) {
  switch (error) {
    case vorsel::EngineError::None: return VORSEL_OK;
    case vorsel::EngineError::Missing:
    case vorsel::EngineError::BadMagic: return VORSEL_ERROR_NOT_A_SONG;
    case vorsel::EngineError::TooNew: return VORSEL_ERROR_TOO_NEW;
    case vorsel::EngineError::Truncated: return VORSEL_ERROR_TRUNCATED;
    case vorsel::EngineError::BadShape: return VORSEL_ERROR_SIZES;
    case vorsel::EngineError::Options: return VORSEL_ERROR_ARGUMENT;
  }
  // Reached only by a value that is none of the enumerators; the switch has no default, so a
  // compiler can warn when a new one lacks a case.
  return VORSEL_ERROR_ARGUMENT;
}

// Checks just what must hold before the casts and the rate; Engine::open checks gain, loops and
// fade. The pass rate and the look-ahead are not in the C options and keep the defaults of
// EngineOptions.
bool engineOptions(const vorsel_options* in, vorsel::EngineOptions& out) {
  vorsel_options o;
  vorsel_options_init(&o);
  // A caller's struct replaces every default, so its fields must all be set, which
  // vorsel_options_init does.
  if (in) o = *in;
  if (o.core < VORSEL_CORE_NUKED || o.core > VORSEL_CORE_DOSBOX) return false;
  if (o.card < VORSEL_CARD_SB2 || o.card > VORSEL_CARD_SB16) return false;
  if (o.sample_rate != vorsel::kSampleRateHz && o.sample_rate != 48000 && o.sample_rate != vorsel::kOplNativeRateHz)
    return false;
  // The casts rely on the C constants having the same values as the enumerators.
  out.core = vorsel::OplCore(o.core);
  out.card = vorsel::CardModel(o.card);
  out.gain_db = o.gain_db;
  out.loops = o.loops;
  out.fade_seconds = o.fade_seconds;
  out.sample_rate = o.sample_rate;
  return true;
}

// Shared end of both open calls. It catches nothing itself: std::bad_alloc goes up to them, and
// they report it.
vorsel_song* openImage(std::vector<uint8_t> image, const std::string& name, const vorsel_options* options,
                       int* error, char* message, size_t message_size) {
  vorsel::EngineOptions engine_options;
  if (!engineOptions(options, engine_options)) {
    report(VORSEL_ERROR_ARGUMENT, "an option is out of range", error, message, message_size);
    return nullptr;
  }
  vorsel::EngineError why;
  std::string text;
  auto engine = Engine::open(std::move(image), name, engine_options, why, text);
  if (!engine) {
    report(codeOf(why), text, error, message, message_size);
    return nullptr;
  }
  // Success is reported too, so an old code or message in the caller's variables is overwritten.
  report(VORSEL_OK, "", error, message, message_size);
  return new vorsel_song{std::move(engine), {}};
}

// The DAC's 6-bit values as 8 bits: 63 becomes 255.
void eightBitPalette(const std::array<uint8_t, 48>& dac, uint8_t palette[48]) {
  // The top two bits are repeated at the bottom, which spreads the values over the whole range: 32
  // becomes 128 + 2 = 130, and 0 stays 0.
  for (size_t i = 0; i < dac.size(); ++i) palette[i] = uint8_t(dac[i] << 2 | dac[i] >> 4);
}

}  // namespace

extern "C" {

uint32_t vorsel_get_library_version(void) { return VORSEL_API_VERSION; }

const char* vorsel_core_name(int core) {
  if (core < VORSEL_CORE_NUKED || core > VORSEL_CORE_DOSBOX) return nullptr;
  return vorsel::oplCoreName(vorsel::OplCore(core));
}

const char* vorsel_card_name(int card) {
  if (card < VORSEL_CARD_SB2 || card > VORSEL_CARD_SB16) return nullptr;
  return vorsel::cardSpec(vorsel::CardModel(card)).name;
}

// A null options pointer at an open gets these values too, through engineOptions.
void vorsel_options_init(vorsel_options* options) {
  if (!options) return;
  options->core = VORSEL_CORE_NUKED;
  options->card = VORSEL_CARD_SB16;
  options->sample_rate = vorsel::kSampleRateHz;
  options->gain_db = 0.0;
  options->loops = 1;
  options->fade_seconds = 0.0;
}

const char* vorsel_error_string(int error) {
  switch (error) {
    case VORSEL_OK: return "no error";
    case VORSEL_ERROR_ARGUMENT: return "invalid argument";
    case VORSEL_ERROR_FILE: return "the file cannot be read";
    case VORSEL_ERROR_NOT_A_SONG: return "not a song";
    case VORSEL_ERROR_TOO_NEW: return "the song's version is too new";
    case VORSEL_ERROR_TRUNCATED: return "the song ends early";
    case VORSEL_ERROR_SIZES: return "impossible sizes";
    case VORSEL_ERROR_MEMORY: return "out of memory";
  }
  return "unknown error";
}

vorsel_song* vorsel_open_memory(const void* data, size_t size, const char* name, const vorsel_options* options,
                                int* error, char* message, size_t message_size) {
  // Null data with size 0 is let through as an empty image, for the engine to judge.
  if (!data && size != 0) {
    report(VORSEL_ERROR_ARGUMENT, "no data", error, message, message_size);
    return nullptr;
  }
  try {
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The bytes are copied, so the caller may free its buffer as soon as this returns.
    return openImage(std::vector<uint8_t>(bytes, bytes + size), name ? name : "SONG.VSL", options, error, message,
                     message_size);
  } catch (const std::bad_alloc&) {
    report(VORSEL_ERROR_MEMORY, "out of memory", error, message, message_size);
    return nullptr;
  }
}

vorsel_song* vorsel_open_file(const char* path, const vorsel_options* options, int* error, char* message,
                              size_t message_size) {
  if (!path) {
    report(VORSEL_ERROR_ARGUMENT, "no path", error, message, message_size);
    return nullptr;
  }
  try {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      report(VORSEL_ERROR_FILE, std::string("cannot be read (") + std::strerror(errno) + ")", error, message,
             message_size);
      return nullptr;
    }
    // No song is longer than its header and a full note stream; the rest of
    // a longer file is never read, as the player never reads it.
    std::vector<uint8_t> image(vorsel::kLongestUsefulSongFileBytes);
    in.read(reinterpret_cast<char*>(image.data()), std::streamsize(image.size()));
    // A file shorter than the buffer sets the end and fail flags as a matter of course, so only
    // bad() counts as an error.
    if (in.bad()) {
      report(VORSEL_ERROR_FILE, "cannot be read", error, message, message_size);
      return nullptr;
    }
    // Cut to what was read; otherwise the zeros after a short file would pass for song data.
    image.resize(size_t(in.gcount()));
    return openImage(std::move(image), path, options, error, message, message_size);
  } catch (const std::bad_alloc&) {
    report(VORSEL_ERROR_MEMORY, "out of memory", error, message, message_size);
    return nullptr;
  }
}

// Null is allowed. If seeks are being prepared, the engine's destructor tells that thread to stop
// and waits for it.
void vorsel_close(vorsel_song* song) { delete song; }

size_t vorsel_render_int16(vorsel_song* song, int16_t* stereo, size_t frames) {
  if (!song || !stereo) return 0;
  try {
    return song->engine->render(stereo, frames);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

size_t vorsel_render_float(vorsel_song* song, float* stereo, size_t frames) {
  if (!song || !stereo) return 0;
  try {
    // Two samples a frame. The buffer stays with the song, so later calls of the same size need no
    // new memory.
    song->scratch.resize(2 * frames);
    const size_t n = song->engine->render(song->scratch.data(), frames);
    // Only the n frames rendered are written. -32768 becomes -1.0, 16384 becomes 0.5, and 32767
    // stays just under 1.
    for (size_t i = 0; i < 2 * n; ++i) stereo[i] = float(song->scratch[i]) / 32768.0f;
    return n;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

int vorsel_get_sample_rate(const vorsel_song* song) { return song ? song->engine->sampleRate() : 0; }

int64_t vorsel_get_position(const vorsel_song* song) { return song ? int64_t(song->engine->position()) : 0; }

int64_t vorsel_seek(vorsel_song* song, int64_t frame) {
  if (!song) return 0;
  try {
    // Clamped while still signed: as unsigned, -1 would be an enormous frame and send the seek to
    // the far end.
    song->engine->seek(uint64_t(std::max<int64_t>(frame, 0)));
  } catch (const std::bad_alloc&) {
  }
  // The position reached, not the one asked for: a seek past the song's end returns the end.
  return int64_t(song->engine->position());
}

int64_t vorsel_seek_seconds(vorsel_song* song, double seconds) {
  if (!song) return 0;
  // Written as a negation so that NaN, which fails every comparison, becomes 0 as well.
  if (!(seconds > 0)) seconds = 0;
  // The cap keeps the product below well within int64_t, where a conversion out of range would be
  // undefined.
  if (seconds > 1e9) seconds = 1e9;
  return vorsel_seek(song, int64_t(seconds * song->engine->sampleRate()));
}

int vorsel_prepare_seeks(vorsel_song* song, double seconds) {
  if (!song || !(seconds > 0)) return 0;
  if (seconds > 1e9) seconds = 1e9;
  try {
    // The engine refuses a second call, and a core whose state was found impossible to copy.
    return song->engine->prepareSeeks(uint64_t(seconds * song->engine->sampleRate())) ? 1 : 0;
  } catch (const std::exception&) {  // no memory, or no thread
    return 0;
  }
}

int64_t vorsel_get_prepared_frames(const vorsel_song* song) {
  return song ? int64_t(song->engine->preparedFrame()) : 0;
}

int64_t vorsel_get_first_pass_frames(vorsel_song* song) {
  if (!song) return 0;
  const uint64_t frame = song->engine->restartFrame(1);
  // The engine's 0 means that the restart has not come yet. Rendering further can still reach it,
  // so a -1 may later turn into a frame.
  return frame == 0 ? -1 : int64_t(frame);
}

int64_t vorsel_get_loop_start(vorsel_song* song) { return vorsel_get_first_pass_frames(song); }

// The loop runs from the first restart to the second: restarts at frames 441000 and 882000 make a
// loop of 441000 frames, 10 seconds at 44100 Hz.
int64_t vorsel_get_loop_end(vorsel_song* song) {
  if (!song) return 0;
  const uint64_t frame = song->engine->restartFrame(2);
  return frame == 0 ? -1 : int64_t(frame);
}

int64_t vorsel_get_total_frames(vorsel_song* song) {
  if (!song) return 0;
  const uint64_t frames = song->engine->totalFrames();
  return frames == 0 ? -1 : int64_t(frames);
}

double vorsel_get_duration_seconds(vorsel_song* song) {
  const int64_t frames = vorsel_get_total_frames(song);
  // The -1 is tested before the division, or it would come out as a tiny negative length.
  return frames < 0 ? -1.0 : double(frames) / vorsel_get_sample_rate(song);
}

int vorsel_get_channel_count(const vorsel_song* song) { return song ? song->engine->channelCount() : 0; }
int vorsel_get_notes_per_channel(const vorsel_song* song) { return song ? song->engine->notesPerChannel() : 0; }
double vorsel_get_song_version(const vorsel_song* song) { return song ? double(song->engine->songVersion()) : 0; }
int vorsel_get_core(const vorsel_song* song) { return song ? int(song->engine->core()) : 0; }
int vorsel_get_card(const vorsel_song* song) { return song ? int(song->engine->card()) : 0; }

int vorsel_set_channel_mute(vorsel_song* song, int channel, int muted) {
  // The limit is the chip's channels, not the song's channel count.
  if (!song || channel < 1 || channel > vorsel::kFmChannels) return 0;
  song->engine->setMuted(channel, muted != 0);
  return 1;
}

int vorsel_set_channel_solo(vorsel_song* song, int channel, int solo) {
  if (!song || channel < 1 || channel > vorsel::kFmChannels) return 0;
  // Mute and solo are kept apart, and mute wins: a channel with both set stays silent.
  song->engine->setSolo(channel, solo != 0);
  return 1;
}

int vorsel_get_channel_mute(const vorsel_song* song, int channel) { return song && song->engine->muted(channel); }
int vorsel_get_channel_solo(const vorsel_song* song, int channel) { return song && song->engine->solo(channel); }

int vorsel_get_channel_note(const vorsel_song* song, int channel, int* key_on, int* block, int* fnum, double* hz) {
  if (!song || channel < 1 || channel > vorsel::kFmChannels) return 0;
  const vorsel::ChannelNote n = song->engine->note(channel);
  if (key_on) *key_on = n.key_on;
  if (block) *block = n.block;
  if (fnum) *fnum = n.fnum;
  // Each block up halves the divisor and so doubles the pitch: fnum 580 in block 4 gives 580 *
  // 49716 / 65536, about 440 Hz. It is worked out whether or not the key is on.
  if (hz) *hz = n.fnum * 49716.0 / double(1 << (20 - n.block));
  return 1;
}

int vorsel_get_channel_meter(const vorsel_song* song, int channel) { return song ? song->engine->meter(channel) : 0; }

const uint8_t* vorsel_get_screen(const vorsel_song* song, uint8_t palette[48]) {
  if (!song) return nullptr;
  if (palette) eightBitPalette(song->engine->palette(), palette);
  // The memory stays the engine's: the caller must not free it, nor use it after vorsel_close.
  return song->engine->pixels();
}

const uint8_t* vorsel_get_screen_at_position(vorsel_song* song, uint8_t palette[48]) {
  if (!song) return nullptr;
  // This brings the second run to the render position. The palette call below finds the position
  // unchanged, so it reads the same run and pixels stays valid. After a seek back, the next call
  // replaces that run, and a pointer kept from before must not be used.
  const uint8_t* pixels = song->engine->pixelsAtPosition();
  if (palette) eightBitPalette(song->engine->paletteAtPosition(), palette);
  return pixels;
}

}  // extern "C"
