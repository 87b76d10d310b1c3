// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// libogg, loaded at its first use, as libsndfile is (captures/sndfile_library.h):
// only an Ogg Vorbis or Opus file given a loop needs it, after libsndfile
// (which brings it along) has written the file.
//
// The functions the loop tagging calls, under libogg's own names in
// namespace vorsel::ogg. available() loads "libogg.so.0" and says whether
// every one of them is there; the others are called only after it said so.
#include <ogg/ogg.h>

namespace vorsel::ogg {

bool available();

int ogg_stream_init(ogg_stream_state* stream, int serial);
int ogg_stream_clear(ogg_stream_state* stream);
int ogg_stream_pagein(ogg_stream_state* stream, ogg_page* page);
int ogg_stream_packetout(ogg_stream_state* stream, ogg_packet* packet);
int ogg_stream_packetin(ogg_stream_state* stream, ogg_packet* packet);
int ogg_stream_flush(ogg_stream_state* stream, ogg_page* page);
void ogg_page_checksum_set(ogg_page* page);

}  // namespace vorsel::ogg
