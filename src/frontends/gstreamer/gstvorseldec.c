/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* vorseldec: a GStreamer decoder of .VSL songs through libvorsel, and the
 * typefinder that knows them by their magic "Vorsel" (or, failing that,
 * their extension). The sink pad takes the whole file (a song is some
 * kilobytes): pulled while the element goes to PAUSED where upstream allows
 * (so a file that is no song fails that state change), else as it streams
 * in; then the song opens and a task on the source pad pushes
 * 16-bit stereo at 44100 Hz, the samples of `vorsel --headless --wav` for
 * the same core, card, loops and fade. Duration, position and seeking
 * queries are answered and time seeks done by the library (bit-exact),
 * with their stop, rate and segment flag: a flushing seek at once, a
 * non-flushing one by the streaming thread before its next buffer (it may be
 * held by a paused sink). A request pad "video" gives the screen as the
 * player showed it, 640x480 RGB at 30 frames a second, each picture the one
 * at its time (vorsel_get_screen_at_position), the audio cut at the
 * pictures' times; audio-only pipelines (decodebin, playbin) never ask for
 * it. */
#include <gst/gst.h>
#include <string.h>
#include <vorsel.h>

/* VERSION is the project's, defined by the build (cmake/version.cmake). */
#define PACKAGE "vorsel"

GST_DEBUG_CATEGORY_STATIC(vorsel_dec_debug);
#define GST_CAT_DEFAULT vorsel_dec_debug

#define VORSEL_CAPS "audio/x-vorsel"
#define FRAMES_PER_BUFFER 4096
/* No song is longer than this; more is no song. */
#define MOST_BYTES (1 << 20)
#define TOO_LONG "not a song: longer than any song"
#define TOO_LONG_DETAIL "more than a mebibyte"
#define PULL_BYTES 65536
#define PICTURES_PER_SECOND 30
#define FRAMES_PER_PICTURE (44100 / PICTURES_PER_SECOND)
#define PICTURE_BYTES (VORSEL_SCREEN_WIDTH * VORSEL_SCREEN_HEIGHT * 3)

typedef struct {
  GstElement parent;
  GstPad *sinkpad, *srcpad;
  GstPad *videopad;      /* requested, or NULL */
  gboolean video_started; /* its stream-start and caps are pushed */
  gint64 picture_due;    /* the frame at which the next picture is pushed */
  GByteArray *data;
  vorsel_song *song;
  gint core, card, loops;
  gdouble fade;
  GstSegment segment; /* the source pad's, its position the end of the last buffer */
  gboolean need_segment;
  gboolean refused; /* the input is no song: only its EOS goes on */
  guint32 seek_seqnum;
  guint32 handled_seek; /* a seek comes from each sink: done once */
  GstEvent *pending_seek; /* a non-flushing seek, for the streaming thread (object lock) */
} GstVorselDec;

typedef struct {
  GstElementClass parent_class;
} GstVorselDecClass;

enum { PROP_0, PROP_CORE, PROP_CARD, PROP_LOOPS, PROP_FADE };

G_DEFINE_TYPE(GstVorselDec, gst_vorsel_dec, GST_TYPE_ELEMENT)
#define GST_VORSEL_DEC(obj) ((GstVorselDec *)(obj))

static GstStaticPadTemplate sink_template =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS(VORSEL_CAPS));
static GstStaticPadTemplate src_template = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("audio/x-raw, format = (string) S16LE, layout = (string) interleaved, rate = (int) 44100, "
                    "channels = (int) 2"));
static GstStaticPadTemplate video_template = GST_STATIC_PAD_TEMPLATE(
    "video", GST_PAD_SRC, GST_PAD_REQUEST,
    GST_STATIC_CAPS("video/x-raw, format = (string) RGB, width = (int) 640, height = (int) 480, "
                    "framerate = (fraction) 30/1, pixel-aspect-ratio = (fraction) 1/1"));

static GType core_type(void) {
  static GType type = 0;
  static const GEnumValue values[] = {{VORSEL_CORE_NUKED, "Nuked OPL3", "nuked"},
                                      {VORSEL_CORE_YM3812, "MAME's YM3812", "ym3812"},
                                      {VORSEL_CORE_DOSBOX, "DOSBox's OPL", "dosbox"},
                                      {0, NULL, NULL}};
  if (!type) type = g_enum_register_static("GstVorselCore", values);
  return type;
}

static GType card_type(void) {
  static GType type = 0;
  static const GEnumValue values[] = {{VORSEL_CARD_SB2, "Sound Blaster 2.0", "sb2"},
                                      {VORSEL_CARD_SBPRO, "Sound Blaster Pro", "sbpro"},
                                      {VORSEL_CARD_SB16, "Sound Blaster 16", "sb16"},
                                      {0, NULL, NULL}};
  if (!type) type = g_enum_register_static("GstVorselCard", values);
  return type;
}

static GstClockTime time_of(gint64 frames) { return gst_util_uint64_scale_int((guint64)frames, GST_SECOND, 44100); }

/* The title: the file's name, as the upstream element knows its URI. */
static gchar *song_title(GstVorselDec *dec) {
  gchar *title = NULL;
  GstQuery *query = gst_query_new_uri();
  if (gst_pad_peer_query(dec->sinkpad, query)) {
    gchar *uri = NULL;
    gst_query_parse_uri(query, &uri);
    if (uri) {
      gchar *path = g_filename_from_uri(uri, NULL, NULL);
      title = g_path_get_basename(path ? path : uri);
      g_free(path);
      g_free(uri);
    }
  }
  gst_query_unref(query);
  return title;
}

static gint64 frame_of(GstClockTime time) { return (gint64)gst_util_uint64_scale_round(time, 44100, GST_SECOND); }

/* The seek applied to the song and the segment; the streaming thread's, or
 * with its stream lock held. */
static void apply_seek(GstVorselDec *dec, GstEvent *event) {
  gdouble rate;
  GstFormat format;
  GstSeekFlags flags;
  GstSeekType start_type, stop_type;
  gint64 start, stop;
  gst_event_parse_seek(event, &rate, &format, &flags, &start_type, &start, &stop_type, &stop);
  gboolean update;
  gst_segment_do_seek(&dec->segment, rate, format, flags, start_type, (guint64)start, stop_type, (guint64)stop,
                      &update);
  if (start_type == GST_SEEK_TYPE_SET) vorsel_seek(dec->song, frame_of(dec->segment.start));
  /* A seek to "no stop" still ends where the song does. */
  if (!GST_CLOCK_TIME_IS_VALID(dec->segment.stop) && vorsel_get_total_frames(dec->song) >= 0)
    dec->segment.stop = time_of(vorsel_get_total_frames(dec->song));
  /* The segment starts at the frame the song is at, which the seek's time
   * was rounded to. */
  dec->segment.start = dec->segment.time = dec->segment.position = time_of(vorsel_get_position(dec->song));
  dec->picture_due = vorsel_get_position(dec->song);
  dec->need_segment = TRUE;
  dec->seek_seqnum = gst_event_get_seqnum(event);
  GST_DEBUG_OBJECT(dec, "seek applied: %" GST_SEGMENT_FORMAT, &dec->segment);
}

/* An event on the audio pad and, where there is one, the video pad. */
static void push_on_both(GstVorselDec *dec, GstEvent *event) {
  if (dec->videopad && dec->video_started) gst_pad_push_event(dec->videopad, gst_event_ref(event));
  gst_pad_push_event(dec->srcpad, event);
}

/* The video pad's stream, in the audio's group. */
static void start_video(GstVorselDec *dec) {
  guint group = gst_util_group_id_next();
  GstEvent *audio_start = gst_pad_get_sticky_event(dec->srcpad, GST_EVENT_STREAM_START, 0);
  if (audio_start) {
    gst_event_parse_group_id(audio_start, &group);
    gst_event_unref(audio_start);
  }
  gchar *id = gst_pad_create_stream_id(dec->videopad, GST_ELEMENT(dec), "video");
  GstEvent *start = gst_event_new_stream_start(id);
  g_free(id);
  gst_event_set_group_id(start, group);
  gst_pad_push_event(dec->videopad, start);
  GstCaps *caps = gst_static_pad_template_get_caps(&video_template);
  gst_pad_push_event(dec->videopad, gst_event_new_caps(caps));
  gst_caps_unref(caps);
  GstEvent *segment = gst_event_new_segment(&dec->segment);
  if (dec->seek_seqnum) gst_event_set_seqnum(segment, dec->seek_seqnum);
  gst_pad_push_event(dec->videopad, segment);
  dec->video_started = TRUE;
  dec->picture_due = vorsel_get_position(dec->song);
}

/* The screen at the render position, shown from there to the next
 * picture's time. */
static GstFlowReturn push_picture(GstVorselDec *dec, gint64 at, gint64 next) {
  uint8_t palette[48];
  const uint8_t *screen = vorsel_get_screen_at_position(dec->song, palette);
  if (!screen) return GST_FLOW_ERROR;
  GstBuffer *buffer = gst_buffer_new_allocate(NULL, PICTURE_BYTES, NULL);
  GstMapInfo map;
  gst_buffer_map(buffer, &map, GST_MAP_WRITE);
  for (gsize i = 0; i < PICTURE_BYTES / 3; ++i) memcpy(map.data + 3 * i, palette + 3 * screen[i], 3);
  gst_buffer_unmap(buffer, &map);
  GST_BUFFER_PTS(buffer) = time_of(at);
  GST_BUFFER_DURATION(buffer) = time_of(next) - time_of(at);
  const GstFlowReturn flow = gst_pad_push(dec->videopad, buffer);
  return flow == GST_FLOW_NOT_LINKED ? GST_FLOW_OK : flow;
}

/* The segment's end: EOS, or after a segment seek SEGMENT_DONE at its stop
 * (the application goes on from there, as a looping player does). */
static void push_end(GstVorselDec *dec, GstPad *pad) {
  if (dec->segment.flags & GST_SEGMENT_FLAG_SEGMENT) {
    const gint64 end = GST_CLOCK_TIME_IS_VALID(dec->segment.stop) ? (gint64)dec->segment.stop
                                                                   : (gint64)time_of(vorsel_get_position(dec->song));
    GstMessage *done = gst_message_new_segment_done(GST_OBJECT(dec), GST_FORMAT_TIME, end);
    gst_message_set_seqnum(done, dec->seek_seqnum);
    gst_element_post_message(GST_ELEMENT(dec), done);
    GstEvent *event = gst_event_new_segment_done(GST_FORMAT_TIME, end);
    gst_event_set_seqnum(event, dec->seek_seqnum);
    push_on_both(dec, event);
  } else {
    GstEvent *eos = gst_event_new_eos();
    if (dec->seek_seqnum) gst_event_set_seqnum(eos, dec->seek_seqnum);
    push_on_both(dec, eos);
  }
  gst_pad_pause_task(pad);
}

/* A push that did not go through: the task pauses (flushing), or the stream
 * ends, with an error where the flow is one. */
static void stop_on(GstVorselDec *dec, GstPad *pad, GstFlowReturn flow) {
  GST_DEBUG_OBJECT(dec, "pausing: %s", gst_flow_get_name(flow));
  gst_pad_pause_task(pad);
  if (flow == GST_FLOW_EOS) {
    push_on_both(dec, gst_event_new_eos());
  } else if (flow < GST_FLOW_EOS) {
    GST_ELEMENT_FLOW_ERROR(dec, flow);
    push_on_both(dec, gst_event_new_eos());
  }
}

static void push_loop(GstPad *pad) {
  GstVorselDec *dec = GST_VORSEL_DEC(gst_pad_get_parent(pad));
  if (!dec) return;
  GST_OBJECT_LOCK(dec);
  GstEvent *seek = dec->pending_seek;
  dec->pending_seek = NULL;
  GST_OBJECT_UNLOCK(dec);
  if (seek) {
    apply_seek(dec, seek);
    gst_event_unref(seek);
  }
  if (dec->need_segment) {
    GstEvent *event = gst_event_new_segment(&dec->segment);
    if (dec->seek_seqnum) gst_event_set_seqnum(event, dec->seek_seqnum);
    push_on_both(dec, event);
    dec->need_segment = FALSE;
  }
  if (dec->videopad && !dec->video_started) start_video(dec);
  const gint64 at = vorsel_get_position(dec->song);
  /* Up to the segment's stop, a frame that begins before it the last. */
  gint64 room = FRAMES_PER_BUFFER;
  if (GST_CLOCK_TIME_IS_VALID(dec->segment.stop))
    room = MIN(room, (gint64)gst_util_uint64_scale_ceil(dec->segment.stop, 44100, GST_SECOND) - at);
  /* With video, the audio goes up to the next picture's time. */
  GstFlowReturn flow = GST_FLOW_OK;
  if (dec->videopad && room > 0) {
    if (at >= dec->picture_due) {
      const gint64 next = (at / FRAMES_PER_PICTURE + 1) * FRAMES_PER_PICTURE;
      flow = push_picture(dec, at, next);
      dec->picture_due = next;
    }
    room = MIN(room, dec->picture_due - at);
  }
  if (flow != GST_FLOW_OK) room = 0;
  GstBuffer *buffer = room > 0 ? gst_buffer_new_allocate(NULL, (gsize)room * 4, NULL) : NULL;
  size_t frames = 0;
  if (buffer) {
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_WRITE);
    frames = vorsel_render_int16(dec->song, (int16_t *)map.data, (size_t)room);
    gst_buffer_unmap(buffer, &map);
  }
  if (frames == 0 && flow == GST_FLOW_OK) {
    if (buffer) gst_buffer_unref(buffer);
    push_end(dec, pad);
    gst_object_unref(dec);
    return;
  }
  if (frames == 0) {
    if (buffer) gst_buffer_unref(buffer);
    stop_on(dec, pad, flow);
    gst_object_unref(dec);
    return;
  }
  gst_buffer_set_size(buffer, frames * 4);
  GST_BUFFER_OFFSET(buffer) = (guint64)at;
  GST_BUFFER_OFFSET_END(buffer) = (guint64)at + frames;
  GST_BUFFER_PTS(buffer) = time_of(at);
  GST_BUFFER_DURATION(buffer) = time_of(at + (gint64)frames) - time_of(at);
  dec->segment.position = time_of(at + (gint64)frames);
  flow = gst_pad_push(pad, buffer);
  if (flow != GST_FLOW_OK) stop_on(dec, pad, flow);
  gst_object_unref(dec);
}

/* The input is no song: the error, in the loader's words. */
static void refuse(GstVorselDec *dec, const char *reason, const char *detail) {
  dec->refused = TRUE;
  GST_ELEMENT_ERROR(dec, STREAM, DECODE, ("%s", reason), ("%s", detail));
}

/* A refusal while the file streams in: EOS follows the error, as a
 * streaming thread ends on a fatal error. */
static void refuse_stream(GstVorselDec *dec, const char *reason, const char *detail) {
  refuse(dec, reason, detail);
  gst_pad_push_event(dec->srcpad, gst_event_new_eos());
}

/* The whole file is in: the song opens and the source pad starts, or the
 * file is refused (FALSE). */
static gboolean open_song(GstVorselDec *dec) {
  vorsel_options options;
  vorsel_options_init(&options);
  options.core = dec->core;
  options.card = dec->card;
  options.loops = dec->loops;
  options.fade_seconds = dec->fade;
  gchar *title = song_title(dec);
  char message[256] = "";
  int error = 0;
  dec->song = vorsel_open_memory(dec->data->data, dec->data->len, title, &options, &error, message, sizeof message);
  if (!dec->song) {
    g_free(title);
    refuse(dec, message, vorsel_error_string(error));
    return FALSE;
  }
  GstEvent *stream_start = gst_pad_get_sticky_event(dec->srcpad, GST_EVENT_STREAM_START, 0);
  if (stream_start) {
    gst_event_unref(stream_start);
  } else { /* a pulled song: the stream starts here, not upstream */
    gchar *id = gst_pad_create_stream_id(dec->srcpad, GST_ELEMENT(dec), dec->videopad ? "audio" : NULL);
    stream_start = gst_event_new_stream_start(id);
    gst_event_set_group_id(stream_start, gst_util_group_id_next());
    gst_pad_push_event(dec->srcpad, stream_start);
    g_free(id);
  }
  GstCaps *caps = gst_static_pad_template_get_caps(&src_template);
  gst_pad_push_event(dec->srcpad, gst_event_new_caps(caps));
  gst_caps_unref(caps);
  gst_segment_init(&dec->segment, GST_FORMAT_TIME);
  if (vorsel_get_total_frames(dec->song) >= 0)
    dec->segment.stop = dec->segment.duration = time_of(vorsel_get_total_frames(dec->song));
  dec->need_segment = TRUE;

  GstTagList *tags = gst_tag_list_new_empty();
  gchar *codec = g_strdup_printf("Vorsel FM song, %d channels (%s, %s)", vorsel_get_channel_count(dec->song),
                                 vorsel_card_name(dec->card), vorsel_core_name(dec->core));
  gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, GST_TAG_AUDIO_CODEC, codec, NULL);
  if (title) gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, GST_TAG_TITLE, title, NULL);
  const gint64 total = vorsel_get_total_frames(dec->song);
  if (total >= 0) gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, GST_TAG_DURATION, time_of(total), NULL);
  gst_pad_push_event(dec->srcpad, gst_event_new_tag(tags));
  g_free(codec);
  g_free(title);
  return gst_pad_start_task(dec->srcpad, (GstTaskFunction)push_loop, dec->srcpad, NULL);
}

static GstFlowReturn sink_chain(GstPad *pad, GstObject *parent, GstBuffer *buffer) {
  (void)pad;
  GstVorselDec *dec = GST_VORSEL_DEC(parent);
  if (dec->song || dec->refused) { /* a song is playing, or none will: nothing more is read */
    gst_buffer_unref(buffer);
    return GST_FLOW_EOS;
  }
  GstMapInfo map;
  gst_buffer_map(buffer, &map, GST_MAP_READ);
  const gboolean too_long = dec->data->len + map.size > MOST_BYTES;
  if (!too_long) g_byte_array_append(dec->data, map.data, (guint)map.size);
  gst_buffer_unmap(buffer, &map);
  gst_buffer_unref(buffer);
  if (too_long) {
    refuse_stream(dec, TOO_LONG, TOO_LONG_DETAIL);
    return GST_FLOW_ERROR;
  }
  return GST_FLOW_OK;
}

static gboolean sink_event(GstPad *pad, GstObject *parent, GstEvent *event) {
  GstVorselDec *dec = GST_VORSEL_DEC(parent);
  switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_EOS:
      gst_event_unref(event);
      if (dec->song || dec->refused) return TRUE;
      if (!open_song(dec)) gst_pad_push_event(dec->srcpad, gst_event_new_eos());
      return TRUE;
    case GST_EVENT_CAPS:
    case GST_EVENT_SEGMENT:
      /* Our own come from the source pad's task. */
      gst_event_unref(event);
      return TRUE;
    case GST_EVENT_STREAM_START: /* the audio's; the video pad makes its own */
      return gst_pad_push_event(dec->srcpad, event);
    case GST_EVENT_FLUSH_START:
    case GST_EVENT_FLUSH_STOP:
      if (dec->song) {  /* upstream's, after the file was read */
        gst_event_unref(event);
        return TRUE;
      }
      return gst_pad_event_default(pad, parent, event);
    default:
      return gst_pad_event_default(pad, parent, event);
  }
}

static gboolean do_seek(GstVorselDec *dec, GstEvent *event) {
  gdouble rate;
  GstFormat format;
  GstSeekFlags flags;
  gst_event_parse_seek(event, &rate, &format, &flags, NULL, NULL, NULL, NULL);
  if (format != GST_FORMAT_TIME || rate <= 0 || !dec->song) return FALSE;
  /* The pipeline sends its seek to every sink: with video, it comes twice. */
  const guint32 seqnum = gst_event_get_seqnum(event);
  if (seqnum == dec->handled_seek) return TRUE;
  dec->handled_seek = seqnum;
  if (!(flags & GST_SEEK_FLAG_FLUSH)) {
    /* The streaming thread may be waiting in a paused sink, which only a
     * flush or PLAYING would let go: it takes the seek itself. */
    GST_OBJECT_LOCK(dec);
    gst_event_replace(&dec->pending_seek, event);
    GST_OBJECT_UNLOCK(dec);
    return gst_pad_start_task(dec->srcpad, (GstTaskFunction)push_loop, dec->srcpad, NULL);
  }
  GstEvent *flush_start = gst_event_new_flush_start();
  gst_event_set_seqnum(flush_start, seqnum);
  push_on_both(dec, flush_start);
  GST_PAD_STREAM_LOCK(dec->srcpad);
  GST_OBJECT_LOCK(dec);
  gst_event_replace(&dec->pending_seek, NULL);
  GST_OBJECT_UNLOCK(dec);
  apply_seek(dec, event);
  GstEvent *flush_stop = gst_event_new_flush_stop(TRUE);
  gst_event_set_seqnum(flush_stop, seqnum);
  push_on_both(dec, flush_stop);
  gst_pad_start_task(dec->srcpad, (GstTaskFunction)push_loop, dec->srcpad, NULL);
  GST_PAD_STREAM_UNLOCK(dec->srcpad);
  return TRUE;
}

static gboolean src_event(GstPad *pad, GstObject *parent, GstEvent *event) {
  GstVorselDec *dec = GST_VORSEL_DEC(parent);
  if (GST_EVENT_TYPE(event) == GST_EVENT_SEEK) {
    const gboolean done = do_seek(dec, event);
    gst_event_unref(event);
    return done;
  }
  return gst_pad_event_default(pad, parent, event);
}

static gboolean src_query(GstPad *pad, GstObject *parent, GstQuery *query) {
  GstVorselDec *dec = GST_VORSEL_DEC(parent);
  GstFormat format;
  switch (GST_QUERY_TYPE(query)) {
    case GST_QUERY_DURATION:
      gst_query_parse_duration(query, &format, NULL);
      if (format != GST_FORMAT_TIME || !dec->song) return FALSE;
      {
        const gint64 total = vorsel_get_total_frames(dec->song);
        gst_query_set_duration(query, GST_FORMAT_TIME, total < 0 ? -1 : (gint64)time_of(total));
      }
      return TRUE;
    case GST_QUERY_POSITION:
      gst_query_parse_position(query, &format, NULL);
      if (format != GST_FORMAT_TIME || !dec->song) return FALSE;
      gst_query_set_position(query, GST_FORMAT_TIME, (gint64)time_of(vorsel_get_position(dec->song)));
      return TRUE;
    case GST_QUERY_SEEKING:
      gst_query_parse_seeking(query, &format, NULL, NULL, NULL);
      if (format != GST_FORMAT_TIME || !dec->song) return FALSE;
      {
        const gint64 total = vorsel_get_total_frames(dec->song);
        gst_query_set_seeking(query, GST_FORMAT_TIME, TRUE, 0, total < 0 ? -1 : (gint64)time_of(total));
      }
      return TRUE;
    default:
      return gst_pad_query_default(pad, parent, query);
  }
}

static void close_song(GstVorselDec *dec) {
  vorsel_close(dec->song);
  dec->song = NULL;
  dec->refused = FALSE;
  g_byte_array_set_size(dec->data, 0);
  dec->seek_seqnum = dec->handled_seek = 0;
  dec->video_started = FALSE;
  GST_OBJECT_LOCK(dec);
  gst_event_replace(&dec->pending_seek, NULL);
  GST_OBJECT_UNLOCK(dec);
}

static GstPad *request_new_pad(GstElement *element, GstPadTemplate *templ, const gchar *name, const GstCaps *caps) {
  (void)name, (void)caps;
  GstVorselDec *dec = GST_VORSEL_DEC(element);
  /* One video pad, asked for before the element streams (as gst-launch-1.0
   * and an application building its pipeline do). */
  if (dec->videopad || GST_STATE(element) > GST_STATE_READY) return NULL;
  GstPad *pad = gst_pad_new_from_template(templ, "video");
  gst_pad_set_event_function(pad, src_event);
  gst_pad_set_query_function(pad, src_query);
  gst_pad_use_fixed_caps(pad);
  dec->videopad = pad;
  dec->video_started = FALSE;
  gst_element_add_pad(element, pad);
  return pad;
}

static void release_pad(GstElement *element, GstPad *pad) {
  GstVorselDec *dec = GST_VORSEL_DEC(element);
  GST_PAD_STREAM_LOCK(dec->srcpad);
  if (pad == dec->videopad) dec->videopad = NULL;
  GST_PAD_STREAM_UNLOCK(dec->srcpad);
  gst_element_remove_pad(element, pad);
}

/* Whether upstream already streams (its pad is active): then this element is
 * being plugged in by a running pipeline (decodebin, on its streaming
 * thread), not set to PAUSED with its pipeline by the application. */
static gboolean upstream_streams(GstVorselDec *dec) {
  GstPad *peer = gst_pad_get_peer(dec->sinkpad);
  const gboolean streams = peer && gst_pad_is_active(peer);
  if (peer) gst_object_unref(peer);
  return streams;
}

/* Set to PAUSED with its pipeline, where upstream can be read at will (a
 * file), the sink pad pulls: the whole song is read and opened while the
 * element goes to PAUSED, and a file that is no song fails that state change,
 * which every application hears at once. Plugged in by a running pipeline
 * (decodebin, which would take a failed state change for a missing plugin),
 * the sink pad takes the file as it streams in. */
static gboolean sink_activate(GstPad *pad, GstObject *parent) {
  GstQuery *query = gst_query_new_scheduling();
  const gboolean pull = !upstream_streams(GST_VORSEL_DEC(parent)) && gst_pad_peer_query(pad, query) &&
                        gst_query_has_scheduling_mode_with_flags(query, GST_PAD_MODE_PULL, GST_SCHEDULING_FLAG_SEEKABLE);
  gst_query_unref(query);
  return gst_pad_activate_mode(pad, pull ? GST_PAD_MODE_PULL : GST_PAD_MODE_PUSH, TRUE);
}

static gboolean sink_activate_mode(GstPad *pad, GstObject *parent, GstPadMode mode, gboolean active) {
  (void)pad, (void)parent, (void)mode, (void)active;
  return TRUE;
}

/* The whole file through the pulling sink pad, or the refusal (FALSE). */
static gboolean pull_song(GstVorselDec *dec) {
  for (;;) {
    GstBuffer *buffer = NULL;
    const GstFlowReturn flow = gst_pad_pull_range(dec->sinkpad, dec->data->len, PULL_BYTES, &buffer);
    if (flow == GST_FLOW_EOS) break;
    if (flow != GST_FLOW_OK) {
      GST_ELEMENT_ERROR(dec, RESOURCE, READ, (NULL), ("reading the song: %s", gst_flow_get_name(flow)));
      return FALSE;
    }
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_READ);
    const gsize size = map.size;
    const gboolean too_long = dec->data->len + size > MOST_BYTES;
    if (!too_long) g_byte_array_append(dec->data, map.data, (guint)size);
    gst_buffer_unmap(buffer, &map);
    gst_buffer_unref(buffer);
    if (too_long) {
      refuse(dec, TOO_LONG, TOO_LONG_DETAIL);
      return FALSE;
    }
    if (size < PULL_BYTES) break;
  }
  return open_song(dec);
}

static GstStateChangeReturn change_state(GstElement *element, GstStateChange transition) {
  GstVorselDec *dec = GST_VORSEL_DEC(element);
  if (transition == GST_STATE_CHANGE_PAUSED_TO_READY) gst_pad_stop_task(dec->srcpad);
  GstStateChangeReturn result = GST_ELEMENT_CLASS(gst_vorsel_dec_parent_class)->change_state(element, transition);
  if (transition == GST_STATE_CHANGE_READY_TO_PAUSED && result != GST_STATE_CHANGE_FAILURE &&
      GST_PAD_MODE(dec->sinkpad) == GST_PAD_MODE_PULL && !pull_song(dec)) {
    gst_pad_set_active(dec->sinkpad, FALSE);
    close_song(dec);
    result = GST_STATE_CHANGE_FAILURE;
  }
  if (transition == GST_STATE_CHANGE_PAUSED_TO_READY) close_song(dec);
  return result;
}

static void set_property(GObject *object, guint id, const GValue *value, GParamSpec *spec) {
  GstVorselDec *dec = GST_VORSEL_DEC(object);
  switch (id) {
    case PROP_CORE: dec->core = g_value_get_enum(value); break;
    case PROP_CARD: dec->card = g_value_get_enum(value); break;
    case PROP_LOOPS: dec->loops = g_value_get_int(value); break;
    case PROP_FADE: dec->fade = g_value_get_double(value); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
  }
}

static void get_property(GObject *object, guint id, GValue *value, GParamSpec *spec) {
  GstVorselDec *dec = GST_VORSEL_DEC(object);
  switch (id) {
    case PROP_CORE: g_value_set_enum(value, dec->core); break;
    case PROP_CARD: g_value_set_enum(value, dec->card); break;
    case PROP_LOOPS: g_value_set_int(value, dec->loops); break;
    case PROP_FADE: g_value_set_double(value, dec->fade); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
  }
}

static void finalize(GObject *object) {
  GstVorselDec *dec = GST_VORSEL_DEC(object);
  vorsel_close(dec->song);
  gst_event_replace(&dec->pending_seek, NULL);
  g_byte_array_unref(dec->data);
  G_OBJECT_CLASS(gst_vorsel_dec_parent_class)->finalize(object);
}

static void gst_vorsel_dec_class_init(GstVorselDecClass *klass) {
  GObjectClass *object_class = G_OBJECT_CLASS(klass);
  GstElementClass *element_class = GST_ELEMENT_CLASS(klass);
  object_class->set_property = set_property;
  object_class->get_property = get_property;
  object_class->finalize = finalize;
  const GParamFlags flags = G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS;
  g_object_class_install_property(object_class, PROP_CORE,
                                  g_param_spec_enum("core", "Core", "The emulator core of the FM chip", core_type(),
                                                    VORSEL_CORE_NUKED, flags));
  g_object_class_install_property(object_class, PROP_CARD,
                                  g_param_spec_enum("card", "Card", "The Sound Blaster model", card_type(),
                                                    VORSEL_CARD_SB16, flags));
  g_object_class_install_property(
      object_class, PROP_LOOPS,
      g_param_spec_int("loops", "Loops", "The song ends at its loops-th restart (1: its first pass; 0: never)", 0,
                       1000000, 1, flags));
  g_object_class_install_property(object_class, PROP_FADE,
                                  g_param_spec_double("fade", "Fade", "Seconds of fade-out at the end", 0, 1e9, 0,
                                                      flags));
  element_class->change_state = change_state;
  element_class->request_new_pad = request_new_pad;
  element_class->release_pad = release_pad;
  gst_element_class_add_static_pad_template(element_class, &sink_template);
  gst_element_class_add_static_pad_template(element_class, &src_template);
  gst_element_class_add_static_pad_template(element_class, &video_template);
  gst_element_class_set_static_metadata(element_class, "Vorsel song decoder", "Codec/Decoder/Audio",
                                        ".VSL FM songs played on an emulated Sound Blaster (libvorsel)",
                                        "vorsel developer <dev@vorsel.example>");
}

static void gst_vorsel_dec_init(GstVorselDec *dec) {
  dec->sinkpad = gst_pad_new_from_static_template(&sink_template, "sink");
  gst_pad_set_chain_function(dec->sinkpad, sink_chain);
  gst_pad_set_event_function(dec->sinkpad, sink_event);
  gst_pad_set_activate_function(dec->sinkpad, sink_activate);
  gst_pad_set_activatemode_function(dec->sinkpad, sink_activate_mode);
  gst_element_add_pad(GST_ELEMENT(dec), dec->sinkpad);
  dec->srcpad = gst_pad_new_from_static_template(&src_template, "src");
  gst_pad_set_event_function(dec->srcpad, src_event);
  gst_pad_set_query_function(dec->srcpad, src_query);
  gst_pad_use_fixed_caps(dec->srcpad);
  gst_element_add_pad(GST_ELEMENT(dec), dec->srcpad);
  dec->data = g_byte_array_new();
  dec->core = VORSEL_CORE_NUKED;
  dec->card = VORSEL_CARD_SB16;
  dec->loops = 1;
  dec->fade = 0;
}

/* "Vorsel" at the start is a song; a .vsl name without it, maybe one. */
static void type_find(GstTypeFind *find, gpointer user_data) {
  (void)user_data;
  const guint8 *head = gst_type_find_peek(find, 0, 6);
  if (head && memcmp(head, "Vorsel", 6) == 0) {
    GstCaps *caps = gst_caps_new_empty_simple(VORSEL_CAPS);
    gst_type_find_suggest(find, GST_TYPE_FIND_MAXIMUM, caps);
    gst_caps_unref(caps);
  }
}

static gboolean plugin_init(GstPlugin *plugin) {
  GST_DEBUG_CATEGORY_INIT(vorsel_dec_debug, "vorseldec", 0, "Vorsel song decoder");
  GstCaps *caps = gst_caps_new_empty_simple(VORSEL_CAPS);
  /* The magic; and, where nothing knows a file by its content, its name:
   * GStreamer's typefinder then takes a typefinder without a function that
   * claims the extension, so a .VSL that is no song reaches vorseldec and is
   * refused with the player's reason. */
  const gboolean found =
      gst_type_find_register(plugin, "audio/x-vorsel", GST_RANK_PRIMARY, type_find, "vsl,VSL", caps, NULL, NULL) &&
      gst_type_find_register(plugin, "audio/x-vorsel-by-name", GST_RANK_MARGINAL, NULL, "vsl,VSL", caps, NULL, NULL);
  gst_caps_unref(caps);
  return found && gst_element_register(plugin, "vorseldec", GST_RANK_PRIMARY, gst_vorsel_dec_get_type());
}

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, vorsel, ".VSL FM songs through libvorsel", plugin_init,
                  VERSION, "LGPL", PACKAGE, "https://vorsel.example")
