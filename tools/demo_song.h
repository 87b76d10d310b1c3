#pragma once
// The bundled demo song, composed in code so that it needs no other tool.
#include <cstdint>
#include <vector>

namespace vorsel {
std::vector<uint8_t> demoSongImage();
}
