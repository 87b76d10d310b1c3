// SPDX-License-Identifier: LGPL-2.1-or-later
#include "captures/ogg_library.h"

#include "machine/loaded_library.h"

namespace vorsel::ogg {
namespace {

// Finds libogg's functions at run time and forwards calls to them through a table of pointers. The
// first call to library() fills the table, and later calls share it. The forwarding functions use
// their pointers unchecked, so available() has to have returned true before any of them is called.
constexpr const char* kSoname = "libogg.so.0";

struct Ogg {
  // The leading :: picks libogg's own declaration, not the wrapper of the same name in this
  // namespace; decltype takes only its type, so no link-time reference to libogg arises.
  decltype(&::ogg_stream_init) stream_init = nullptr;
  decltype(&::ogg_stream_clear) stream_clear = nullptr;
  decltype(&::ogg_stream_pagein) stream_pagein = nullptr;
  decltype(&::ogg_stream_packetout) stream_packetout = nullptr;
  decltype(&::ogg_stream_packetin) stream_packetin = nullptr;
  decltype(&::ogg_stream_flush) stream_flush = nullptr;
  decltype(&::ogg_page_checksum_set) page_checksum_set = nullptr;
  bool loaded = false;
};

Ogg load() {
  Ogg lib;
  if (!openLibraryGlobally(kSoname).empty()) return lib;
  // Stops at the first function not found, leaving loaded false even if earlier pointers were
  // filled.
  lib.loaded = findFunction(lib.stream_init, "ogg_stream_init") &&
               findFunction(lib.stream_clear, "ogg_stream_clear") &&
               findFunction(lib.stream_pagein, "ogg_stream_pagein") &&
               findFunction(lib.stream_packetout, "ogg_stream_packetout") &&
               findFunction(lib.stream_packetin, "ogg_stream_packetin") &&
               findFunction(lib.stream_flush, "ogg_stream_flush") &&
               findFunction(lib.page_checksum_set, "ogg_page_checksum_set");
  return lib;
}

const Ogg& library() {
  // Initialised once, even with several threads calling; a failed load is kept too and not tried
  // again.
  static const Ogg lib = load();
  return lib;
}

}  // namespace

bool available() { return library().loaded; }

int ogg_stream_init(ogg_stream_state* stream, int serial) { return library().stream_init(stream, serial); }
int ogg_stream_clear(ogg_stream_state* stream) { return library().stream_clear(stream); }
int ogg_stream_pagein(ogg_stream_state* stream, ogg_page* page) { return library().stream_pagein(stream, page); }
int ogg_stream_packetout(ogg_stream_state* stream, ogg_packet* packet) {
  return library().stream_packetout(stream, packet);
}
int ogg_stream_packetin(ogg_stream_state* stream, ogg_packet* packet) {
  return library().stream_packetin(stream, packet);
}
int ogg_stream_flush(ogg_stream_state* stream, ogg_page* page) { return library().stream_flush(stream, page); }
void ogg_page_checksum_set(ogg_page* page) { library().page_checksum_set(page); }

}  // namespace vorsel::ogg
