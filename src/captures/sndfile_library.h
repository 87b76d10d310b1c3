// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// libsndfile, loaded at its first use rather than at the start of every run:
// with its FLAC, Vorbis, Opus, mpg123 and LAME it is half the libraries a
// headless run would otherwise map, and most runs write no audio file.
//
// The functions the audio encoder calls, under libsndfile's own names in
// namespace vorsel::sndfile (called as sndfile::sf_close), so that its code
// reads as libsndfile's documentation does. The first call loads
// "libsndfile.so.1"; each then goes to the function of that name as the
// process resolves it (a preloaded library first, as for a linked one).
// Without the library an open fails and sf_strerror(nullptr) says why.
#include <sndfile.h>

namespace vorsel::sndfile {

SNDFILE* sf_open_fd(int fd, int mode, SF_INFO* info, int close_desc);
SNDFILE* sf_open_virtual(SF_VIRTUAL_IO* io, int mode, SF_INFO* info, void* user_data);
int sf_command(SNDFILE* sound, int command, void* data, int size);
int sf_set_string(SNDFILE* sound, int type, const char* text);
sf_count_t sf_writef_short(SNDFILE* sound, const short* frames, sf_count_t count);
sf_count_t sf_writef_float(SNDFILE* sound, const float* frames, sf_count_t count);
const char* sf_strerror(SNDFILE* sound);
const char* sf_error_number(int number);
int sf_close(SNDFILE* sound);

}  // namespace vorsel::sndfile
