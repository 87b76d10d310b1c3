// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// Loading a song file into the song model and the chip.
#include <cstdint>
#include <string>

#include "song/song.h"

namespace vorsel {

struct Program;

void programInstrument(Program& p, int channel, const Instrument& instrument);
int16_t loadSong(Program& p, const std::string& fileName);

}  // namespace vorsel
