// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The written channels laid out as a song file: C channels side by side,
// row by row, in (C + 1) × rows entries at most.
#include <optional>
#include <vector>

#include "tools/compose/channel_output.h"

namespace vorsel::compose {

std::optional<SongFile> layOutSong(const ParsedScore& score, const std::vector<ChannelOutput>& channels,
                                   Diagnostics& d);

}  // namespace vorsel::compose
