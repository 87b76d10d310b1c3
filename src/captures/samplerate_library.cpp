// SPDX-License-Identifier: LGPL-2.1-or-later
#include "captures/samplerate_library.h"

#include "machine/loaded_library.h"

#include <string>

namespace vorsel::samplerate {
namespace {

// Forwards four libsamplerate calls to functions looked up at run time. The first use of library()
// loads the library and fills a table of pointers; later calls reuse it, and a failure text that
// is not empty marks the table as unusable.
constexpr const char* kSoname = "libsamplerate.so.0";

struct Samplerate {
  decltype(&::src_new) make = nullptr;
  decltype(&::src_delete) remove = nullptr;
  decltype(&::src_process) process = nullptr;
  decltype(&::src_strerror) strerror = nullptr;
  std::string failure;  // why it is not there

  bool loaded() const { return failure.empty(); }
};

Samplerate load() {
  Samplerate lib;
  lib.failure = openLibraryGlobally(kSoname);
  if (!lib.loaded()) return lib;
  // The chain stops at the first name not found, so later pointers stay null.
  if (!(findFunction(lib.make, "src_new") && findFunction(lib.remove, "src_delete") &&
        findFunction(lib.process, "src_process") && findFunction(lib.strerror, "src_strerror")))
    lib.failure = std::string(kSoname) + " lacks a function this player calls";
  return lib;
}

const Samplerate& library() {
  // Runs load() once, so a failed load is remembered and not tried again.
  static const Samplerate lib = load();
  return lib;
}

}  // namespace

// Only src_new needs the library there: every other call is given the state
// it returned.
SRC_STATE* src_new(int converter_type, int channels, int* error) {
  if (library().loaded()) return library().make(converter_type, channels, error);
  *error = -1;
  return nullptr;
}

// A failed src_new gives null, which must not reach remove: that pointer is null without the
// library.
SRC_STATE* src_delete(SRC_STATE* state) { return state ? library().remove(state) : nullptr; }

int src_process(SRC_STATE* state, SRC_DATA* data) { return library().process(state, data); }

const char* src_strerror(int error) {
  if (!library().loaded()) return library().failure.c_str();
  return library().strerror(error);
}

}  // namespace vorsel::samplerate
