/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* vorseldec's video pad: filesrc ! vorseldec, its audio and its video each
 * through a queue into an appsink, paused, then a flushing accurate seek to
 * each time given; the picture that comes first after it starts at that time
 * and is written as OUT_DIR/T.ppm (RGB), for the test to compare with
 * vorsel --headless --seconds T --screenshot; the audio starts there too.
 *   vorsel_gst_video_test SONG OUT_DIR SECONDS... */
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  gst_init(&argc, &argv);
  gchar* location = g_strescape(argv[1], NULL);
  gchar* description = g_strdup_printf(
      "filesrc location=\"%s\" ! vorseldec name=dec dec.src ! queue ! appsink name=audio sync=false "
      "dec.video ! queue ! appsink name=video sync=false",
      location);
  GError* error = NULL;
  GstElement* pipeline = gst_parse_launch(description, &error);
  g_free(description);
  g_free(location);
  if (!pipeline) {
    fprintf(stderr, "%s\n", error->message);
    return 1;
  }
  GstElement* audio = gst_bin_get_by_name(GST_BIN(pipeline), "audio");
  GstElement* video = gst_bin_get_by_name(GST_BIN(pipeline), "video");
  gst_element_set_state(pipeline, GST_STATE_PAUSED);
  if (gst_element_get_state(pipeline, NULL, NULL, 10 * GST_SECOND) != GST_STATE_CHANGE_SUCCESS) {
    fprintf(stderr, "the pipeline does not preroll\n");
    return 1;
  }
  int failures = 0;
  for (int i = 3; i < argc; ++i) {
    const int seconds = atoi(argv[i]);
    const GstClockTime time = (GstClockTime)seconds * GST_SECOND;
    if (!gst_element_seek_simple(pipeline, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE, time)) {
      fprintf(stderr, "the seek to %d s was refused\n", seconds);
      ++failures;
      continue;
    }
    gst_element_get_state(pipeline, NULL, NULL, 10 * GST_SECOND);
    GstSample* picture = gst_app_sink_pull_preroll(GST_APP_SINK(video));
    GstSample* sound = gst_app_sink_pull_preroll(GST_APP_SINK(audio));
    if (!picture || !sound) {
      fprintf(stderr, "after the seek to %d s: no %s\n", seconds, picture ? "audio" : "picture");
      ++failures;
    } else {
      GstBuffer* buffer = gst_sample_get_buffer(picture);
      GstStructure* caps = gst_caps_get_structure(gst_sample_get_caps(picture), 0);
      int width = 0, height = 0;
      gst_structure_get_int(caps, "width", &width);
      gst_structure_get_int(caps, "height", &height);
      if (GST_BUFFER_PTS(buffer) != time || GST_BUFFER_PTS(gst_sample_get_buffer(sound)) != time) {
        fprintf(stderr, "after the seek to %d s: a picture at %" GST_TIME_FORMAT ", audio at %" GST_TIME_FORMAT "\n",
                seconds, GST_TIME_ARGS(GST_BUFFER_PTS(buffer)),
                GST_TIME_ARGS(GST_BUFFER_PTS(gst_sample_get_buffer(sound))));
        ++failures;
      }
      GstMapInfo map;
      gst_buffer_map(buffer, &map, GST_MAP_READ);
      gchar* path = g_strdup_printf("%s/%d.ppm", argv[2], seconds);
      FILE* out = fopen(path, "wb");
      if (!out || map.size != (gsize)width * height * 3) {
        fprintf(stderr, "%s: cannot write a %dx%d picture of %zu bytes\n", path, width, height, map.size);
        ++failures;
      } else {
        fprintf(out, "P6\n%d %d\n255\n", width, height);
        fwrite(map.data, 1, map.size, out);
      }
      if (out) fclose(out);
      g_free(path);
      gst_buffer_unmap(buffer, &map);
    }
    if (picture) gst_sample_unref(picture);
    if (sound) gst_sample_unref(sound);
  }
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(audio);
  gst_object_unref(video);
  gst_object_unref(pipeline);
  return failures == 0 ? 0 : 1;
}
