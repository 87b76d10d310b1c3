// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// Screenshots: 8-bit indexed PNG files whose pixel values are the colour
// numbers and whose palette is the 16 DAC entries scaled to 8 bits. The bytes
// depend only on the image (no time or text chunks), so runs can be compared.
#include <array>
#include <cstdint>
#include <string>

#include "machine/vga.h"

namespace vorsel {

// A 6-bit DAC value as an 8-bit one, rounded: (v * 255 + 31) / 63.
constexpr uint8_t dacTo8Bit(uint8_t value) { return uint8_t((value * 255 + 31) / 63); }

// pixels: width * height colour numbers 0-15, row by row.
bool writeIndexedPng(const std::string& path, int width, int height, const uint8_t* pixels,
                     const std::array<Vga::Rgb6, 16>& palette, std::string& error);

// The screen as it is now: in graphics mode the 640x480 framebuffer with the
// DAC's palette; in text mode the 640x400 text screen with the standard text
// colours.
bool writeScreenPng(const std::string& path, const Vga& vga, std::string& error);

}  // namespace vorsel
