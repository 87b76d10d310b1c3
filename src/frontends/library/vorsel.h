/* SPDX-License-Identifier: LGPL-2.1-or-later */
#ifndef VORSEL_H
#define VORSEL_H
/*
 * libvorsel: .VSL songs rendered to audio, for players and programs.
 *
 * A song opened here runs on its own emulated PC (a Sound Blaster's FM chip,
 * a 640x480 16-colour screen) with the whole song player on it, in virtual
 * time, exactly as `vorsel --headless` runs it: the samples are the same, bit
 * for bit. An open song holds no process-wide state and touches no file
 * after its open, so any number of songs may be open at once; one song is not
 * to be used from two threads at the same time.
 *
 * Audio: interleaved stereo at 44100 Hz, left first. Positions and lengths
 * are counted in frames (one left and one right sample).
 *
 * The song restarts every channel at once at its end code, so its loop is
 * known to the frame: the first pass ends at the first restart, each further
 * pass (loop) at the next one. The lengths are known when the open returns
 * (the player runs ahead without synthesis to find them).
 *
 * Every function taking a song accepts NULL and then does nothing, returning
 * 0 (or NULL).
 */
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define VORSEL_API __attribute__((visibility("default")))
#else
#define VORSEL_API
#endif

/* The version of this header: (major << 16) | (minor << 8) | patch. */
#define VORSEL_API_VERSION_MAJOR 0
#define VORSEL_API_VERSION_MINOR 2
#define VORSEL_API_VERSION_PATCH 0
#define VORSEL_API_VERSION ((VORSEL_API_VERSION_MAJOR << 16) | (VORSEL_API_VERSION_MINOR << 8) | VORSEL_API_VERSION_PATCH)

/* The version of the library loaded, as VORSEL_API_VERSION. */
VORSEL_API uint32_t vorsel_get_library_version(void);

/* The emulator core that renders the card's FM chip. */
enum vorsel_core {
  VORSEL_CORE_NUKED = 0,  /* Nuked OPL3 (the default) */
  VORSEL_CORE_YM3812 = 1, /* MAME's YM3812 */
  VORSEL_CORE_DOSBOX = 2  /* DOSBox's OPL */
};

/* The card model, which decides how its chip takes the writes and whether a
 * mixer sets its FM volume. */
enum vorsel_card {
  VORSEL_CARD_SB2 = 0,   /* Sound Blaster 2.0: a YM3812, no mixer */
  VORSEL_CARD_SBPRO = 1, /* Sound Blaster Pro 2: an OPL3 and a mixer */
  VORSEL_CARD_SB16 = 2   /* Sound Blaster 16 (the default) */
};

/* "nuked", "ym3812", "dosbox"; "sb2", "sbpro", "sb16"; NULL for any other. */
VORSEL_API const char* vorsel_core_name(int core);
VORSEL_API const char* vorsel_card_name(int card);

/* How a song is opened. Fill it with vorsel_options_init, then change what
 * you need. */
typedef struct vorsel_options {
  int core;            /* enum vorsel_core */
  int card;            /* enum vorsel_card */
  int sample_rate;     /* frames a second: 44100 (the default, the headless
                          runner's), 48000, or 49716, the chip's own (its
                          3579545 Hz clock / 72); every core renders at it
                          natively, no resampling after */
  double gain_db;      /* -60 to 20: a gain on the whole output (default 0) */
  int loops;           /* the render ends at the song's loops-th restart:
                          1 (the default) is the first pass; 0 never ends */
  double fade_seconds; /* 0 to 1e9: the last seconds of a render that ends
                          fade out linearly to silence (default 0) */
} vorsel_options;

/* The defaults: nuked, sb16, 44100 Hz, 0 dB, one pass, no fade. */
VORSEL_API void vorsel_options_init(vorsel_options* options);

/* Why an open failed. The message says it in the player's own words (for
 * example `not a song: it does not begin with "Vorsel"`). */
enum vorsel_error {
  VORSEL_OK = 0,
  VORSEL_ERROR_ARGUMENT = 1,  /* a NULL argument, or an option out of range */
  VORSEL_ERROR_FILE = 2,      /* the path cannot be opened or read */
  VORSEL_ERROR_NOT_A_SONG = 3,/* empty, one byte long, or no "Vorsel" at its start */
  VORSEL_ERROR_TOO_NEW = 4,   /* a version above 1.11, or one that is no number */
  VORSEL_ERROR_TRUNCATED = 5, /* it stops inside its header */
  VORSEL_ERROR_SIZES = 6,     /* impossible channel or row counts */
  VORSEL_ERROR_MEMORY = 7     /* out of memory */
};

/* A short English text for an error code. */
VORSEL_API const char* vorsel_error_string(int error);

typedef struct vorsel_song vorsel_song;

/* Opens a song from its bytes, which are copied. name is the file's name
 * (the player's title, without any directory; NULL: "SONG.VSL"); options
 * NULL: the defaults. On failure returns NULL and, where not NULL, stores
 * the code in *error and the reason, NUL-terminated and cut to fit, in
 * message[message_size]. */
VORSEL_API vorsel_song* vorsel_open_memory(const void* data, size_t size, const char* name,
                                           const vorsel_options* options, int* error, char* message,
                                           size_t message_size);
/* The same for the file at path, read whole at once. */
VORSEL_API vorsel_song* vorsel_open_file(const char* path, const vorsel_options* options, int* error,
                                         char* message, size_t message_size);
VORSEL_API void vorsel_close(vorsel_song* song);

/* Renders up to frames frames into interleaved stereo; returns the frames
 * written, fewer than asked only at the render's end (0 after it). The
 * float samples are the 16-bit ones divided by 32768. */
VORSEL_API size_t vorsel_render_int16(vorsel_song* song, int16_t* stereo, size_t frames);
VORSEL_API size_t vorsel_render_float(vorsel_song* song, float* stereo, size_t frames);

VORSEL_API int vorsel_get_sample_rate(const vorsel_song* song);
/* The frame the next render begins with. */
VORSEL_API int64_t vorsel_get_position(const vorsel_song* song);
/* Moves the render to frame (past the end: to the end); the samples from
 * there equal a straight render's, bit for bit. Returns the new position.
 * A seek back, or forward into what was rendered before, renders at most a
 * second of audio from a snapshot of the synthesizer, on every core; a seek
 * ahead of what was rendered renders the way there. */
VORSEL_API int64_t vorsel_seek(vorsel_song* song, int64_t frame);
VORSEL_API int64_t vorsel_seek_seconds(vorsel_song* song, double seconds);
/* A seek ahead of the render costs the emulation of every frame on the way
 * (no later state of the chip can be had otherwise). This renders that way
 * ahead in a thread of the library's own, without sound, up to seconds of
 * song (or its end, or its first hour), taking the snapshots there; the song
 * is used as ever meanwhile, from one thread at a time, its samples
 * unchanged. A later seek to a place the thread has passed renders at most a
 * second. The thread ends there, or at vorsel_close. Returns 1 when it
 * started; 0 for a NULL song, seconds not above 0, or a second call. */
VORSEL_API int vorsel_prepare_seeks(vorsel_song* song, double seconds);
/* How far it has come, in frames (0 when not preparing). */
VORSEL_API int64_t vorsel_get_prepared_frames(const vorsel_song* song);

/* The first pass: frames from the start to the first restart; -1 when the
 * song's end code does not come within its first hour. */
VORSEL_API int64_t vorsel_get_first_pass_frames(vorsel_song* song);
/* The loop: frames from the first restart to the second (where the second
 * pass starts and ends in the render); -1 when unknown. */
VORSEL_API int64_t vorsel_get_loop_start(vorsel_song* song);
VORSEL_API int64_t vorsel_get_loop_end(vorsel_song* song);
/* The render's length with its loops: -1 when it never ends (loops 0, or a
 * song without an end code). */
VORSEL_API int64_t vorsel_get_total_frames(vorsel_song* song);
/* vorsel_get_total_frames in seconds; -1 when it never ends. */
VORSEL_API double vorsel_get_duration_seconds(vorsel_song* song);

/* What the player's Info shows: the song's channels (1 to 10), the rows of
 * notes each holds, its version. */
VORSEL_API int vorsel_get_channel_count(const vorsel_song* song);
VORSEL_API int vorsel_get_notes_per_channel(const vorsel_song* song);
VORSEL_API double vorsel_get_song_version(const vorsel_song* song);
VORSEL_API int vorsel_get_core(const vorsel_song* song);
VORSEL_API int vorsel_get_card(const vorsel_song* song);

/* Song channel channel (1 to 9, the chip's channels) heard or not, at the
 * mixer (the song plays on): muted channels are silent, and while any
 * channel is soloed only the soloed ones are heard. Returns 1 when the
 * channel exists. Seeks stay bit-exact while no channel is muted or soloed;
 * on the ym3812 and dosbox cores a mask reaches the chip itself, so the
 * audio after it is that of the channels heard. */
VORSEL_API int vorsel_set_channel_mute(vorsel_song* song, int channel, int muted);
VORSEL_API int vorsel_set_channel_solo(vorsel_song* song, int channel, int solo);
VORSEL_API int vorsel_get_channel_mute(const vorsel_song* song, int channel);
VORSEL_API int vorsel_get_channel_solo(const vorsel_song* song, int channel);

/* At the render position, the chip channel of song channel channel (1 to 9):
 * whether its key is on, its block (octave, 0 to 7), its frequency number
 * (0 to 1023), and its pitch in Hz (the chip's 49716 Hz clock:
 * fnum * 49716 / 2^(20 - block)). Returns 1 when the channel exists. */
VORSEL_API int vorsel_get_channel_note(const vorsel_song* song, int channel, int* key_on, int* block, int* fnum,
                                       double* hz);
/* The VU view's meter of song channel channel (1 to 10) at the render
 * position, in pixels as the player draws it (0: silent). */
VORSEL_API int vorsel_get_channel_meter(const vorsel_song* song, int channel);

/* The screen as the player last drew it: 640 x 480 colour numbers (0 to
 * 15), row by row, valid until the next call on the song; and, where palette
 * is not NULL, the 16 colours as red, green, blue bytes (0 to 255). The
 * player runs ahead of the audio to find the lengths, so the screen is its
 * last one, not the one at the render position. */
#define VORSEL_SCREEN_WIDTH 640
#define VORSEL_SCREEN_HEIGHT 480
VORSEL_API const uint8_t* vorsel_get_screen(const vorsel_song* song, uint8_t palette[48]);
/* The same, but as the player showed it at the render position (the frame
 * the next render begins with), for a video of the song beside its audio:
 * the screen vorsel --headless --seconds T shows at its end, T being the
 * position's time. The first call replays the player, without sound, up to
 * the position (some 0.2 ms a second of song), later ones only as far as it
 * moved; after a seek back the replay starts over. */
VORSEL_API const uint8_t* vorsel_get_screen_at_position(vorsel_song* song, uint8_t palette[48]);

#ifdef __cplusplus
}
#endif

#endif /* VORSEL_H */
