// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The bundled demo song, compiled from its score songs/DEMO.vsc, which is
// embedded at build time: tests and benchmarks need no file to find.
#include <cstdint>
#include <vector>

namespace vorsel {
extern const char kDemoScore[];
std::vector<uint8_t> demoSongImage();
}
