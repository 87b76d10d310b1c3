// SPDX-License-Identifier: LGPL-2.1-or-later
// The decompiler over any file image: a file the player loads gives a score
// that compiles to the same loaded song (version, shape, instruments,
// enabled flags and every entry of the stream); any other file is refused
// with a message.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "song/song.h"
#include "tools/compose/compose.h"
#include "song/song_file.h"

using namespace vorsel;

namespace {

// The stream as loadSong fills it: (C + 1) * N entries, zero past the data.
std::vector<int16_t> loadedStream(const SongFile& f) {
  std::vector<int16_t> stream(size_t(f.channelCount + 1) * size_t(f.notesPerChannel), 0);
  for (size_t j = 0; j < f.noteBytes.size(); ++j) {
    uint16_t entry = uint16_t(stream[j / 2]);
    entry = uint16_t(j % 2 == 0 ? (entry & 0xFF00) | f.noteBytes[j] : (entry & 0x00FF) | f.noteBytes[j] << 8);
    stream[j / 2] = int16_t(entry);
  }
  return stream;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> image(data, data + size);
  SongFile original;
  const bool loads = parseSongFile(image, original) == 0;
  const compose::DecompileResult back = compose::decompileSong(image, "FUZZ.VSL");
  if (!loads) {
    FUZZ_CHECK(!back.score && !back.error.empty(), "a file the player refuses is refused with a message");
    return 0;
  }
  FUZZ_CHECK(back.score.has_value(), "a file the player loads decompiles");
  const compose::CompileResult again = compose::compileScore(*back.score, "FUZZ.vsc");
  if (!again.ok()) {
    for (const compose::Diagnostic& d : again.diagnostics) std::fprintf(stderr, "%s\n", d.text().c_str());
    std::fprintf(stderr, "--- decompiled score:\n%s\n", back.score->c_str());
  }
  FUZZ_CHECK(again.ok(), "the decompiled score compiles");
  const SongFile& f = again.compiled->song;
  FUZZ_CHECK(std::memcmp(&f.version, &original.version, sizeof f.version) == 0, "the same version");
  FUZZ_CHECK(f.channelCount == original.channelCount && f.notesPerChannel == original.notesPerChannel,
             "the same shape");
  FUZZ_CHECK(f.enabled == original.enabled, "the same enabled flags");
  FUZZ_CHECK(f.instruments.size() == original.instruments.size() &&
                 std::memcmp(f.instruments.data(), original.instruments.data(),
                             f.instruments.size() * sizeof(Instrument)) == 0,
             "the same instruments");
  FUZZ_CHECK(loadedStream(f) == loadedStream(original), "the same stream");
  return 0;
}
