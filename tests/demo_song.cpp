// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tests/demo_song.h"

#include "tools/compose/compose.h"
#include "song/song_file.h"

namespace vorsel {

std::vector<uint8_t> demoSongImage() {
  compose::CompileResult result = compose::compileScore(kDemoScore, "songs/DEMO.vsc");
  // The score is checked by the tests; a broken one gives an empty image.
  if (!result.ok()) return {};
  return buildSongFile(result.compiled->song);
}

}  // namespace vorsel
