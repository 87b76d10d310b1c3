/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* libvorsel from C, as a player uses it: built against the installed header
 * and vorsel.pc. Two songs open at once render, in chunks of every size and
 * taking turns, the samples of the headless runner's WAV of each, bit for
 * bit, and as many; seeks back and forth land on the same samples; a file
 * that is no song is refused with the reason.
 *
 *   vorsel_c_test SONG_A WAV_A SONG_B WAV_B
 *
 * Each WAV: vorsel --headless --seconds 600 --loops 1 --wav WAV SONG, the
 * song's first pass. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vorsel.h>

static int failures = 0;
#define CHECK(condition, ...)                         \
  do {                                                \
    if (!(condition)) {                               \
      fprintf(stderr, "FAILED %s: ", #condition);     \
      fprintf(stderr, __VA_ARGS__);                   \
      fputc('\n', stderr);                            \
      ++failures;                                     \
    }                                                 \
  } while (0)

typedef struct {
  int16_t* samples; /* interleaved stereo */
  size_t frames;
} Wav;

static unsigned le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | (unsigned)p[3] << 24; }

/* The data chunk of a 16-bit stereo WAV file. */
static Wav readWav(const char* path) {
  Wav wav = {NULL, 0};
  FILE* f = fopen(path, "rb");
  if (!f) return wav;
  fseek(f, 0, SEEK_END);
  long size = ftell(f);
  fseek(f, 0, SEEK_SET);
  unsigned char* bytes = malloc((size_t)size);
  if (fread(bytes, 1, (size_t)size, f) != (size_t)size) size = 0;
  fclose(f);
  for (long at = 12; at + 8 <= size;) {
    unsigned length = le32(bytes + at + 4);
    if (memcmp(bytes + at, "data", 4) == 0 && at + 8 + (long)length <= size) {
      wav.frames = length / 4;
      wav.samples = malloc(length + 4);
      for (size_t i = 0; i < 2 * wav.frames; ++i)
        wav.samples[i] = (int16_t)(bytes[at + 8 + 2 * i] | bytes[at + 9 + 2 * i] << 8);
      break;
    }
    at += 8 + length + (length & 1);
  }
  free(bytes);
  return wav;
}

/* Renders frames from the song's position and compares them with the WAV
 * from there; returns the frames rendered. */
static size_t renderAndCompare(vorsel_song* song, const Wav* wav, size_t frames, const char* what) {
  int16_t* buffer = malloc(4 * frames + 4);
  int64_t at = vorsel_get_position(song);
  size_t got = vorsel_render_int16(song, buffer, frames);
  size_t expected = (size_t)at >= wav->frames ? 0 : wav->frames - (size_t)at;
  if (expected > frames) expected = frames;
  CHECK(got == expected, "%s: %zu frames rendered at %lld, %zu expected", what, got, (long long)at, expected);
  size_t n = got < expected ? got : expected;
  if (memcmp(buffer, wav->samples + 2 * at, 4 * n) != 0) {
    size_t i = 0;
    while (buffer[i] == wav->samples[2 * at + i]) ++i;
    CHECK(0, "%s: the samples differ from frame %lld on", what, (long long)(at + (int64_t)(i / 2)));
  }
  free(buffer);
  return got;
}

static vorsel_song* openSong(const char* path) {
  vorsel_options options;
  vorsel_options_init(&options);
  options.loops = 1;
  int error = -1;
  char message[256];
  vorsel_song* song = vorsel_open_file(path, &options, &error, message, sizeof message);
  CHECK(song != NULL && error == VORSEL_OK, "%s does not open: %d %s", path, error, message);
  return song;
}

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: %s SONG_A WAV_A SONG_B WAV_B\n", argv[0]);
    return 2;
  }
  CHECK(vorsel_get_library_version() == VORSEL_API_VERSION, "the library is %x, the header %x",
        vorsel_get_library_version(), VORSEL_API_VERSION);
  Wav wavs[2] = {readWav(argv[2]), readWav(argv[4])};
  CHECK(wavs[0].frames > 44100 && wavs[1].frames > 44100, "the WAVs hold %zu and %zu frames", wavs[0].frames,
        wavs[1].frames);
  if (failures) return 1;

  /* Two songs at once, taking turns with chunks of all sizes. */
  vorsel_song* songs[2] = {openSong(argv[1]), openSong(argv[3])};
  if (failures) return 1;
  for (int s = 0; s < 2; ++s) {
    CHECK(vorsel_get_first_pass_frames(songs[s]) == (int64_t)wavs[s].frames,
          "song %d: first pass %lld frames, the WAV %zu", s, (long long)vorsel_get_first_pass_frames(songs[s]),
          wavs[s].frames);
    CHECK(vorsel_get_total_frames(songs[s]) == (int64_t)wavs[s].frames, "song %d: %lld frames in all", s,
          (long long)vorsel_get_total_frames(songs[s]));
    CHECK(vorsel_get_loop_end(songs[s]) > vorsel_get_loop_start(songs[s]), "song %d: the loop", s);
    CHECK(vorsel_get_channel_count(songs[s]) >= 1, "song %d: channels", s);
  }
  static const size_t sizes[] = {1, 777, 4096, 13, 44100, 2, 1023, 30000};
  int done[2] = {0, 0};
  for (unsigned turn = 0; !done[0] || !done[1]; ++turn) {
    int s = turn % 2;
    if (done[s]) continue;
    size_t frames = sizes[(turn / 2) % (sizeof sizes / sizeof *sizes)];
    if (renderAndCompare(songs[s], &wavs[s], frames, "straight") < frames) done[s] = 1;
    if (failures > 5) return 1;
  }
  for (int s = 0; s < 2; ++s) {
    CHECK(vorsel_get_position(songs[s]) == (int64_t)wavs[s].frames, "song %d ends at %lld", s,
          (long long)vorsel_get_position(songs[s]));
    int16_t frame[2];
    CHECK(vorsel_render_int16(songs[s], frame, 1) == 0, "song %d: nothing after its end", s);
  }

  /* Seeks anywhere, back and forth, on both. */
  unsigned seed = 12345;
  for (int i = 0; i < 24; ++i) {
    int s = i % 2;
    seed = seed * 1103515245u + 12345u;
    int64_t to = (int64_t)((seed >> 8) % wavs[s].frames);
    int64_t landed = vorsel_seek(songs[s], to);
    CHECK(landed == to, "song %d: the seek to %lld landed at %lld", s, (long long)to, (long long)landed);
    renderAndCompare(songs[s], &wavs[s], 20000, "after a seek");
  }
  CHECK(vorsel_seek(songs[0], (int64_t)wavs[0].frames + 99999) == (int64_t)wavs[0].frames, "a seek past the end");
  vorsel_close(songs[0]);
  vorsel_close(songs[1]);

  /* A file that is no song, in the player's words. */
  int error = 0;
  char message[256] = "";
  static const char not_a_song[] = "Vorzel and something";
  CHECK(vorsel_open_memory(not_a_song, sizeof not_a_song, "X.VSL", NULL, &error, message, sizeof message) == NULL,
        "no song opened");
  CHECK(error == VORSEL_ERROR_NOT_A_SONG, "error %d", error);
  CHECK(strstr(message, "does not begin with \"Vorsel\"") != NULL, "message: %s", message);

  free(wavs[0].samples);
  free(wavs[1].samples);
  if (failures == 0) printf("libvorsel from C: two songs, renders and seeks equal the headless WAVs\n");
  return failures == 0 ? 0 : 1;
}
