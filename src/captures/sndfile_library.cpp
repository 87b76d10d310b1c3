// SPDX-License-Identifier: LGPL-2.1-or-later
#include "captures/sndfile_library.h"

#include "machine/loaded_library.h"

#include <string>

namespace vorsel::sndfile {
namespace {

// Forwards the audio encoder's libsndfile calls to functions looked up at run time. The wrappers
// go through library(), whose first use loads the shared object and fills one table of pointers.
// The opens check that the load succeeded; the write, command and string calls do not, since they
// need a handle that only a successful open gives. The two error-text calls answer in either case.
constexpr const char* kSoname = "libsndfile.so.1";

struct Sndfile {
  decltype(&::sf_open_fd) open_fd = nullptr;
  decltype(&::sf_open_virtual) open_virtual = nullptr;
  decltype(&::sf_command) command = nullptr;
  decltype(&::sf_set_string) set_string = nullptr;
  decltype(&::sf_writef_short) writef_short = nullptr;
  decltype(&::sf_writef_float) writef_float = nullptr;
  decltype(&::sf_strerror) strerror = nullptr;
  decltype(&::sf_error_number) error_number = nullptr;
  decltype(&::sf_close) close = nullptr;
  std::string failure;  // why it is not there

  bool loaded() const { return failure.empty(); }
};

Sndfile load() {
  Sndfile lib;
  lib.failure = openLibraryGlobally(kSoname);
  if (!lib.loaded()) return lib;
  // One missing name marks the whole table as failed, even when the names before it were found.
  if (!(findFunction(lib.open_fd, "sf_open_fd") && findFunction(lib.open_virtual, "sf_open_virtual") &&
        findFunction(lib.command, "sf_command") && findFunction(lib.set_string, "sf_set_string") &&
        findFunction(lib.writef_short, "sf_writef_short") &&
        findFunction(lib.writef_float, "sf_writef_float") && findFunction(lib.strerror, "sf_strerror") &&
        findFunction(lib.error_number, "sf_error_number") && findFunction(lib.close, "sf_close")))
    lib.failure = std::string(kSoname) + " lacks a function this player calls";
  return lib;
}

const Sndfile& library() {
  // Initialized once, even when threads race here; a failed load stays failed for the rest of the
  // run.
  static const Sndfile lib = load();
  return lib;
}

}  // namespace

// Only an open needs the library there: every other call is given what an
// open returned.
SNDFILE* sf_open_fd(int fd, int mode, SF_INFO* info, int close_desc) {
  return library().loaded() ? library().open_fd(fd, mode, info, close_desc) : nullptr;
}

SNDFILE* sf_open_virtual(SF_VIRTUAL_IO* io, int mode, SF_INFO* info, void* user_data) {
  return library().loaded() ? library().open_virtual(io, mode, info, user_data) : nullptr;
}

int sf_command(SNDFILE* sound, int command, void* data, int size) {
  return library().command(sound, command, data, size);
}

int sf_set_string(SNDFILE* sound, int type, const char* text) { return library().set_string(sound, type, text); }

// count is in frames: 100 stereo frames are 200 shorts, and the result counts frames too.
sf_count_t sf_writef_short(SNDFILE* sound, const short* frames, sf_count_t count) {
  return library().writef_short(sound, frames, count);
}

sf_count_t sf_writef_float(SNDFILE* sound, const float* frames, sf_count_t count) {
  return library().writef_float(sound, frames, count);
}

const char* sf_strerror(SNDFILE* sound) {
  // The text lives in the static table, so the pointer stays valid after the return.
  if (!library().loaded()) return library().failure.c_str();
  return library().strerror(sound);
}

const char* sf_error_number(int number) {
  if (!library().loaded()) return library().failure.c_str();
  return library().error_number(number);
}

int sf_close(SNDFILE* sound) {
  // A null handle from a failed open counts as closed; going on would call a null pointer when the
  // library is absent.
  if (!sound) return 0;
  return library().close(sound);
}

}  // namespace vorsel::sndfile
