// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// libsamplerate, loaded at its first use rather than at the start of every
// run: only an Opus file, at 48000 Hz, needs it.
//
// The functions the audio encoder calls, under libsamplerate's own names in
// namespace vorsel::samplerate (called as samplerate::src_new). The first
// call loads "libsamplerate.so.0"; each then goes to the function of that
// name as the process resolves it. Without the library src_new gives no
// state, and src_strerror says why.
#include <samplerate.h>

namespace vorsel::samplerate {

SRC_STATE* src_new(int converter_type, int channels, int* error);
SRC_STATE* src_delete(SRC_STATE* state);
int src_process(SRC_STATE* state, SRC_DATA* data);
const char* src_strerror(int error);

}  // namespace vorsel::samplerate
