// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// A FLAC file by the player's own encoder (captures/flac_encoder.h), the
// native exports' and the web page's alike: the stream info, the title and
// the software as Vorbis comments, then the frames, each written as it is
// encoded; the stream info, with the count and the MD5, written again at
// the end. No libsndfile: the same bytes wherever it runs.
#include <memory>
#include <string>

#include "captures/audio_encoder.h"
#include "captures/output_file.h"

namespace vorsel {

// Whether a FLAC of this quality is the player's own (up to the default
// quality) rather than libFLAC's through libsndfile.
bool isOwnFlac(const AudioEncoding& encoding);

// An encoder writing into file (open, empty); the title may be empty.
std::unique_ptr<AudioEncoder> startFlacFileEncoder(OutputFile& file, const std::string& title);

}  // namespace vorsel
