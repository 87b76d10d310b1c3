// SPDX-License-Identifier: LGPL-2.1-or-later
// Preloaded into the player by the audio format tests: libsndfile as a
// build without MP3 is, refusing to open an MP3 file for writing. The
// refusal is the real library's own (of a bad format), so the reason is
// libsndfile's text. Everything else goes to the real library.
#include <dlfcn.h>
#include <sndfile.h>

namespace {

bool refused(int mode, const SF_INFO* info) {
  return mode == SFM_WRITE && info && (info->format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG;
}

template <typename F>
F* real(const char* name) {
  return reinterpret_cast<F*>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" SNDFILE* sf_open_virtual(SF_VIRTUAL_IO* io, int mode, SF_INFO* info, void* user) {
  if (refused(mode, info)) info->format = 0;
  return real<SNDFILE*(SF_VIRTUAL_IO*, int, SF_INFO*, void*)>("sf_open_virtual")(io, mode, info, user);
}

extern "C" SNDFILE* sf_open_fd(int fd, int mode, SF_INFO* info, int close_desc) {
  if (refused(mode, info)) info->format = 0;
  return real<SNDFILE*(int, int, SF_INFO*, int)>("sf_open_fd")(fd, mode, info, close_desc);
}
