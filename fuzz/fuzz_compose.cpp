// SPDX-License-Identifier: LGPL-2.1-or-later
// The score compiler over any text: it compiles or says where it fails;
// what it compiles is a song the player loads, and decompiling that song
// and compiling the score again gives the same bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "song/song.h"
#include "tools/compose/compose.h"
#include "song/song_file.h"

using namespace vorsel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const compose::CompileResult result = compose::compileScore(text, "fuzz.vsc");
  // The lines the text has: a line break at the very end starts none.
  const long lines = long(std::count(text.begin(), text.end(), '\n')) + (text.empty() || text.back() != '\n');
  bool error_seen = false;
  for (size_t i = 0; i < result.diagnostics.size(); ++i) {
    const compose::Diagnostic& d = result.diagnostics[i];
    error_seen = error_seen || !d.warning;
    if (i >= 20) continue;  // a phrase with a mistake repeats it: the first few tell
    FUZZ_CHECK(d.at.line >= 0 && d.at.column >= 0, "a place in the text");
    FUZZ_CHECK(d.at.line <= std::max(lines, 1L), "a place on a line the text has");
    FUZZ_CHECK(d.text().rfind("fuzz.vsc", 0) == 0, "a message names the file");
  }
  if (!result.ok()) {
    FUZZ_CHECK(error_seen, "a failure says why");
    return 0;
  }
  FUZZ_CHECK(!error_seen, "no error in a compiled score");

  const std::vector<uint8_t> image = buildSongFile(result.compiled->song);
  SongFile loaded;
  FUZZ_CHECK(parseSongFile(image, loaded) == 0, "the compiler writes a song the player loads");

  const compose::DecompileResult back = compose::decompileSong(image, "FUZZ.VSL");
  FUZZ_CHECK(back.score.has_value(), "a compiled song decompiles");
  const compose::CompileResult again = compose::compileScore(*back.score, "FUZZ.vsc");
  if (!again.ok()) {
    for (const compose::Diagnostic& d : again.diagnostics) std::fprintf(stderr, "%s\n", d.text().c_str());
    std::fprintf(stderr, "--- decompiled score:\n%s\n", back.score->c_str());
  }
  FUZZ_CHECK(again.ok(), "the decompiled score compiles");
  FUZZ_CHECK(buildSongFile(again.compiled->song) == image, "round trip to the same bytes");
  return 0;
}
