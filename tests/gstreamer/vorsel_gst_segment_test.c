/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* What a player does with vorseldec besides plain seeks, each checked against
 * the headless runner's samples (WAV: --loops 3 bounded by --seconds, so it
 * holds more than the first pass):
 *   - a seek with a stop plays exactly to it, then EOS;
 *   - a segment seek ends in SEGMENT_DONE at its stop, not EOS;
 *   - a non-flushing seek in a paused pipeline returns (the streaming thread
 *     is held by the paused sink), and once playing the new segment follows
 *     the frames already sent, its running time going on from theirs;
 *   - loops=0: no end, so the duration is unknown, and a seek past the first
 *     pass lands on the headless runner's second pass;
 *   - playbin (gst-play, Totem, Rhythmbox): after a seek while paused the
 *     position is the seek's, and playing goes on from there.
 *   vorsel_gst_segment_test SONG WAV */
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Plays one song through a fresh pipeline per scenario and compares what arrives with reference
   samples that main finds in the WAV before the first scenario runs. Times become frame numbers
   through frame_of, and a frame number times 4 is a byte offset into the samples. Scenarios with
   an appsink get a prerolled, paused pipeline from launch and give it back to stop; the playbin
   one builds its own. Failed checks add to one shared counter, which decides the exit status at
   the end. */
#define RATE 44100
static const unsigned char* samples;
static size_t wav_frames;
static int failures;

/* Counts a failure and carries on, so code after a failed check still runs and must cope with it.
   The condition is evaluated exactly once, which lets callers put the seek itself inside it; the
   message arguments are evaluated only on failure. */
#define CHECK(condition, ...)                                \
  do {                                                      \
    if (!(condition)) {                                     \
      fprintf(stderr, "%s:%d: ", __FILE__, __LINE__);       \
      fprintf(stderr, __VA_ARGS__);                         \
      fputc('\n', stderr);                                  \
      ++failures;                                           \
    }                                                       \
  } while (0)

static unsigned le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | (unsigned)p[3] << 24; }
/* Rounds to the nearest frame, because a frame's time is seldom a whole number of nanoseconds:
   22,676 ns is slightly more than one frame and 45,351 ns slightly less than two. */
static guint64 frame_of(GstClockTime t) { return gst_util_uint64_scale_round(t, RATE, GST_SECOND); }

/* Returns a pipeline that is paused and already holds its first buffer, so callers can seek at
   once. The properties are pasted in behind the element's name; an empty string leaves its
   defaults. The caller owns both the pipeline and the sink reference and hands them to stop.
   Failures here exit the program, as no scenario can go on without a pipeline. */
static GstElement* launch(const char* song, const char* properties, GstElement** sink) {
  /* The path stands between quotes in the description, so quotes and backslashes in it have to be
     escaped. */
  gchar* location = g_strescape(song, NULL);
  gchar* description = g_strdup_printf(
      "filesrc location=\"%s\" ! vorseldec %s ! appsink name=sink sync=false caps=audio/x-raw,format=S16LE,rate=44100,"
      "channels=2",
      location, properties);
  GstElement* pipeline = gst_parse_launch(description, NULL);
  g_free(description);
  g_free(location);
  if (!pipeline) exit(2);
  *sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
  gst_element_set_state(pipeline, GST_STATE_PAUSED);
  /* The change to paused may complete asynchronously; this waits up to 10 s for the sink to get
     its first buffer. */
  if (gst_element_get_state(pipeline, NULL, NULL, 10 * GST_SECOND) != GST_STATE_CHANGE_SUCCESS) {
    fprintf(stderr, "the pipeline does not preroll\n");
    exit(1);
  }
  return pipeline;
}

/* The pipeline must be brought to the NULL state before its last reference goes, so that its
   streaming threads have ended. */
static void stop(GstElement* pipeline, GstElement* sink) {
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(sink);
  gst_object_unref(pipeline);
}

/* Pulls samples until EOS (or 10 s of nothing): the frames, which must be
 * the WAV's from first_frame on. */
static guint64 pull_to_end(GstElement* sink, guint64 first_frame, const char* what) {
  guint64 frames = 0;
  /* A null sample means either the end of the stream or 10 s without data; the EOS check after the
     loop tells the two apart. */
  for (GstSample* sample; (sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND));) {
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_READ);
    const guint64 at = frame_of(GST_BUFFER_PTS(buffer));
    /* Buffers must join without gap or overlap: starting from frame 441,000, after 1024 frames the
       next one has to be stamped 442,024. */
    CHECK(at == first_frame + frames, "%s: a buffer at frame %llu after %llu frames from %llu", what,
          (unsigned long long)at, (unsigned long long)frames, (unsigned long long)first_frame);
    /* The bound is tested first, so the comparison never reads beyond the reference samples. */
    CHECK(at + map.size / 4 <= wav_frames && memcmp(map.data, samples + 4 * at, map.size) == 0,
          "%s: other samples at frame %llu", what, (unsigned long long)at);
    frames += map.size / 4;
    gst_buffer_unmap(buffer, &map);
    gst_sample_unref(sample);
  }
  CHECK(gst_app_sink_is_eos(GST_APP_SINK(sink)), "%s: no EOS", what);
  return frames;
}

/* The stop is exclusive: 10 s to 11 s has to give exactly 44,100 frames, the first of them frame
   441,000. The seek is made while paused, so nothing from before it reaches the count. */
static void seek_with_stop(const char* song) {
  GstElement* sink;
  GstElement* pipeline = launch(song, "", &sink);
  CHECK(gst_element_seek(pipeline, 1.0, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE,
                         GST_SEEK_TYPE_SET, 10 * GST_SECOND, GST_SEEK_TYPE_SET, 11 * GST_SECOND),
        "the seek with a stop was refused");
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  const guint64 frames = pull_to_end(sink, 10 * RATE, "10 s to 11 s");
  CHECK(frames == RATE, "10 s to 11 s: %llu frames", (unsigned long long)frames);
  stop(pipeline, sink);
}

/* Listens on the bus instead of pulling samples, since the way the segment ends is what is tested
   here. */
static void segment_seek(const char* song) {
  GstElement* sink;
  GstElement* pipeline = launch(song, "", &sink);
  CHECK(gst_element_seek(pipeline, 1.0, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_SEGMENT,
                         GST_SEEK_TYPE_SET, 5 * GST_SECOND, GST_SEEK_TYPE_SET, 6 * GST_SECOND),
        "the segment seek was refused");
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  /* Waiting for EOS and errors too makes a wrong ending show up at once under its own name, not as
     a 10 s timeout. The bus is borrowed from the pipeline and needs no unref, but the message
     belongs to this function. */
  GstMessage* message = gst_bus_timed_pop_filtered(GST_ELEMENT_BUS(pipeline), 10 * GST_SECOND,
                                                   GST_MESSAGE_SEGMENT_DONE | GST_MESSAGE_EOS | GST_MESSAGE_ERROR);
  CHECK(message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_SEGMENT_DONE, "the segment seek ended in %s",
        message ? GST_MESSAGE_TYPE_NAME(message) : "nothing");
  if (message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_SEGMENT_DONE) {
    GstFormat format;
    gint64 position;
    gst_message_parse_segment_done(message, &format, &position);
    CHECK(format == GST_FORMAT_TIME && position == 6 * GST_SECOND, "SEGMENT_DONE at %" G_GINT64_FORMAT, position);
  }
  if (message) gst_message_unref(message);
  stop(pipeline, sink);
}

/* A hang here (the seek waiting for the streaming thread, which waits for
 * the paused sink) ends the test by its timeout. */
static void non_flushing_seek_while_paused(const char* song) {
  GstElement* sink;
  GstElement* pipeline = launch(song, "", &sink);
  /* Without the flush flag, the buffers already sent stay valid and are still played before the
     new segment. */
  CHECK(gst_element_seek_simple(pipeline, GST_FORMAT_TIME, 0, 20 * GST_SECOND), "the non-flushing seek was refused");
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  /* The frames from 0 go on to some frame; then a segment at 20 s whose
   * running time goes on from theirs, with the WAV's samples. */
  guint64 next = 0;
  gboolean moved = FALSE;
  /* Testing moved first ends the loop before another sample is pulled, which nothing would then
     release. */
  for (GstSample* sample; !moved && (sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND));) {
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    const GstSegment* segment = gst_sample_get_segment(sample);
    const guint64 at = frame_of(GST_BUFFER_PTS(buffer));
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_READ);
    CHECK(memcmp(map.data, samples + 4 * at, map.size) == 0, "non-flushing seek: other samples at frame %llu",
          (unsigned long long)at);
    /* As long as buffers continue from the expected frame they belong to the old segment; the
       first that does not must be the jump to 20 s, frame 882,000. */
    if (at == next) {
      next += map.size / 4;
    } else {
      moved = TRUE;
      CHECK(at == 20 * RATE, "non-flushing seek: after frame %llu came frame %llu", (unsigned long long)next,
            (unsigned long long)at);
      /* Timestamps jump at the seek but running time must not: if 44,100 frames came before, the
         buffer stamped 20 s has a running time of 1 s. */
      const guint64 running = gst_segment_to_running_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
      CHECK(running == gst_util_uint64_scale_int(next, GST_SECOND, RATE),
            "non-flushing seek: the new segment's running time %llu ns, the frames before end at frame %llu",
            (unsigned long long)running, (unsigned long long)next);
    }
    gst_buffer_unmap(buffer, &map);
    gst_sample_unref(sample);
  }
  /* Also catches a stream that stopped or ended before any jump, in which case the checks inside
     the branch never ran. */
  CHECK(moved, "non-flushing seek: the song never moved to 20 s");
  stop(pipeline, sink);
}

static void loops_forever(const char* song) {
  GstElement* sink;
  GstElement* pipeline = launch(song, "loops=0", &sink);
  gint64 duration = 0;
  /* An unknown duration may show as a refused query or as an answer of -1; both are accepted. */
  CHECK(!gst_element_query_duration(pipeline, GST_FORMAT_TIME, &duration) || duration == -1,
        "loops=0: a duration of %" G_GINT64_FORMAT " ns", duration);
  /* 80 s is frame 3,528,000, which begins 14,112,000 bytes into the reference samples. */
  const guint64 frame = 80 * RATE;
  CHECK(frame + 4096 <= wav_frames, "the WAV is too short");
  CHECK(gst_element_seek_simple(pipeline, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE,
                                80 * GST_SECOND),
        "loops=0: the seek to 80 s was refused");
  gst_element_get_state(pipeline, NULL, NULL, 10 * GST_SECOND);
  gint64 position = 0;
  /* The position has to be the full 80 s, not a time folded back into the first pass. */
  CHECK(gst_element_query_position(pipeline, GST_FORMAT_TIME, &position) && position == 80 * GST_SECOND,
        "loops=0: at %" G_GINT64_FORMAT " ns after the seek to 80 s", position);
  GstSample* sample = gst_app_sink_pull_preroll(GST_APP_SINK(sink));
  CHECK(sample != NULL, "loops=0: nothing after the seek");
  if (sample) {
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_READ);
    CHECK(frame_of(GST_BUFFER_PTS(buffer)) == frame && memcmp(map.data, samples + 4 * frame, map.size) == 0,
          "loops=0: after the seek to 80 s, not the headless runner's samples there");
    gst_buffer_unmap(buffer, &map);
    gst_sample_unref(sample);
  }
  stop(pipeline, sink);
}

static void playbin_position(const char* song) {
  GstElement* playbin = gst_element_factory_make("playbin", NULL);
  gchar* uri = gst_filename_to_uri(song, NULL);
  GstElement* clocked = gst_element_factory_make("fakesink", NULL);
  /* A fakesink does not wait for the clock by default; without this the song would run through as
     fast as it decodes and the position check after playing would mean nothing. */
  g_object_set(clocked, "sync", TRUE, NULL);
  g_object_set(playbin, "uri", uri, "audio-sink", clocked, NULL);
  g_free(uri);
  gst_element_set_state(playbin, GST_STATE_PAUSED);
  CHECK(gst_element_get_state(playbin, NULL, NULL, 10 * GST_SECOND) == GST_STATE_CHANGE_SUCCESS,
        "playbin does not preroll");
  gint64 position = -1;
  /* As gst-play seeks. */
  CHECK(gst_element_seek_simple(playbin, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT,
                                30 * GST_SECOND),
        "playbin: the seek was refused");
  gst_element_get_state(playbin, NULL, NULL, 10 * GST_SECOND);
  CHECK(gst_element_query_position(playbin, GST_FORMAT_TIME, &position) && position == 30 * GST_SECOND,
        "playbin: paused at %" G_GINT64_FORMAT " ns after the seek to 30 s", position);
  /* Read before the state change, and again after the position query, so the measured time covers
     all the playing there can have been and is a true upper limit. */
  const gint64 started = g_get_monotonic_time();
  gst_element_set_state(playbin, GST_STATE_PLAYING);
  gst_element_get_state(playbin, NULL, NULL, 10 * GST_SECOND);
  g_usleep(300000);
  const gboolean known = gst_element_query_position(playbin, GST_FORMAT_TIME, &position);
  const gint64 played_ns = (g_get_monotonic_time() - started) * 1000;
  /* If 310 ms were measured, any position above 30 s and up to 30.31 s passes. The lower limit
     shows that playback moved, the upper one that it did not jump ahead. */
  CHECK(known && position > 30 * GST_SECOND && position <= 30 * GST_SECOND + played_ns,
        "playbin: at %" G_GINT64_FORMAT " ns after %" G_GINT64_FORMAT " ns of playing from 30 s", position,
        played_ns);
  gst_element_set_state(playbin, GST_STATE_NULL);
  gst_object_unref(playbin);
}

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  gst_init(&argc, &argv);
  FILE* f = fopen(argv[2], "rb");
  if (!f) return 2;
  /* Static because 64 MiB is too much for a usual stack; samples points into this buffer for the
     whole run. */
  static unsigned char wav[64 << 20];
  const size_t size = fread(wav, 1, sizeof wav, f);
  fclose(f);
  for (size_t at = 12; at + 8 <= size;) {
    const unsigned n = le32(wav + at + 4);
    if (memcmp(wav + at, "data", 4) == 0) {
      samples = wav + at + 8;
      wav_frames = n / 4;
      break;
    }
    /* The added low bit of the size skips the pad byte behind a chunk of odd length. */
    at += 8 + n + (n & 1);
  }
  if (!samples) return 2;
  seek_with_stop(argv[1]);
  segment_seek(argv[1]);
  non_flushing_seek_while_paused(argv[1]);
  loops_forever(argv[1]);
  playbin_position(argv[1]);
  if (failures == 0) printf("stops, segment seeks, a non-flushing seek while paused, loops=0 and playbin's positions\n");
  return failures == 0 ? 0 : 1;
}
