// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The 8x8 glyph images from which the font data are packed
// (ui/font_glyphs.cpp).
#include <cstdint>

namespace vorsel {

constexpr int kGlyphCodes = 128;  // codes 1 to 128
constexpr int kGlyphCellBytes = 81;
// Code c's image at [c - 1]: eight rows from the top (cell rows 1 to 8), the
// most significant bit the leftmost pixel (cell column 0).
extern const uint8_t kGlyphRows[kGlyphCodes][8];

}  // namespace vorsel
