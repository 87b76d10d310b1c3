/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* Seeks through GStreamer: uridecodebin ! appsink (vorseldec takes the file
 * as it streams in), or with "pull" filesrc ! vorseldec ! appsink (vorseldec
 * pulls it), paused, then flushing accurate seeks back and forth; each first
 * buffer after a seek starts at the seek's time and holds the headless
 * runner's samples from that frame on, bit for bit.
 *   vorsel_gst_seek_test SONG WAV [pull] */
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Finds the reference samples in the WAV, prerolls one paused pipeline, then sends it twelve
   pseudo-random seeks and compares each new preroll buffer with the reference at the same frame.
   All seeks share that pipeline, so each starts from where the one before left it. A failed seek
   is counted and the loop goes on; set-up errors end the run at once, with 2 for bad arguments or
   an unusable WAV and 1 for the pipeline. */
static unsigned le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | (unsigned)p[3] << 24; }

int main(int argc, char** argv) {
  if (argc != 3 && !(argc == 4 && strcmp(argv[3], "pull") == 0)) return 2;
  const int pull = argc == 4;
  gst_init(&argc, &argv);
  FILE* f = fopen(argv[2], "rb");
  if (!f) return 2;
  static unsigned char wav[64 << 20];
  const size_t size = fread(wav, 1, sizeof wav, f);
  fclose(f);
  const unsigned char* samples = NULL;
  size_t frames = 0;
  /* Chunks begin after the 12-byte RIFF/WAVE header; each has a four-letter id, a little-endian
     size, then its data. */
  for (size_t at = 12; at + 8 <= size;) {
    const unsigned n = le32(wav + at + 4);
    if (memcmp(wav + at, "data", 4) == 0) {
      samples = wav + at + 8;
      frames = n / 4;
      break;
    }
    /* Chunks are padded to an even length, so one of 5 bytes moves the walk on by 8 + 5 + 1 = 14. */
    at += 8 + n + (n & 1);
  }
  if (!samples) return 2;

  gchar* uri = gst_filename_to_uri(argv[1], NULL);
  gchar* location = g_strescape(argv[1], NULL);
  gchar* head = pull ? g_strdup_printf("filesrc location=\"%s\" ! vorseldec", location)
                     : g_strdup_printf("uridecodebin uri=%s", uri);
  gchar* description = g_strdup_printf(
      "%s ! appsink name=sink sync=false caps=audio/x-raw,format=S16LE,rate=44100,channels=2", head);
  g_free(head);
  g_free(location);
  GError* error = NULL;
  GstElement* pipeline = gst_parse_launch(description, &error);
  if (!pipeline) {
    fprintf(stderr, "%s\n", error->message);
    return 1;
  }
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
  gst_element_set_state(pipeline, GST_STATE_PAUSED);
  if (gst_element_get_state(pipeline, NULL, NULL, 10 * GST_SECOND) != GST_STATE_CHANGE_SUCCESS) {
    fprintf(stderr, "the pipeline does not preroll\n");
    return 1;
  }
  int failures = 0;
  guint seed = 99;
  for (int i = 0; i < 12; ++i) {
    seed = seed * 1103515245u + 12345u;
    /* The fixed seed gives the same frames in each run, and the modulus keeps them more than 5000
       frames before the end, so there is still sound to compare. */
    const guint64 frame = (seed >> 8) % (frames - 5000);
    /* Rounding to nearest in both directions brings the frame back: frame 1 is 22,676 ns, which
       gives 1 again, where truncating twice would give 0. */
    const GstClockTime time = gst_util_uint64_scale_int_round(frame, GST_SECOND, 44100);
    if (!gst_element_seek_simple(pipeline, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE, time)) {
      fprintf(stderr, "the seek to frame %llu was refused\n", (unsigned long long)frame);
      ++failures;
      continue;
    }
    /* A flushing seek discards the old preroll, so wait for the new one before asking for it. */
    gst_element_get_state(pipeline, NULL, NULL, 10 * GST_SECOND);
    GstSample* sample = gst_app_sink_pull_preroll(GST_APP_SINK(sink));
    if (!sample) {
      fprintf(stderr, "nothing after the seek to frame %llu\n", (unsigned long long)frame);
      ++failures;
      continue;
    }
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    const guint64 got_frame = gst_util_uint64_scale_round(GST_BUFFER_PTS(buffer), 44100, GST_SECOND);
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_READ);
    /* The size test matters because comparing zero bytes would succeed. */
    if (got_frame != frame || map.size < 4 || memcmp(map.data, samples + 4 * frame, map.size) != 0) {
      fprintf(stderr, "after the seek to frame %llu: a buffer at frame %llu of %zu bytes, %s\n",
              (unsigned long long)frame, (unsigned long long)got_frame, map.size,
              got_frame == frame ? "other samples" : "elsewhere");
      ++failures;
    }
    gst_buffer_unmap(buffer, &map);
    gst_sample_unref(sample);
  }
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(sink);
  gst_object_unref(pipeline);
  g_free(description);
  g_free(uri);
  if (failures == 0) printf("12 seeks through GStreamer landed on the headless samples\n");
  return failures == 0 ? 0 : 1;
}
