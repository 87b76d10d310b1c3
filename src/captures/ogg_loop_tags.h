// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The loop of an Ogg Vorbis or Opus file, as LOOPSTART and LOOPLENGTH
// comments (in the stream's samples), added once the file is written: the
// encoder writes its comment header before the first samples, when the loop
// is not yet known. The comment packet grows, the header pages are paged
// again, and the audio pages move up unchanged but for their page numbers
// and checksums when the header now takes more pages.
#include <cstdint>
#include <string>

#include "captures/output_file.h"

namespace vorsel {

// Adds the comments to the Ogg file written in file. A file that is not one
// stream of Vorbis or Opus with its headers on pages of their own, or no
// libogg, leaves it as it is. False with the reason only when the file could
// not be rewritten whole.
bool tagOggLoop(OutputFile& file, uint64_t loop_start, uint64_t loop_length, std::string& error);

}  // namespace vorsel
