// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The mouse driver's pointer: an arrow, white with a black outline, whose
// hotspot is its tip, the top-left pixel. B black, W white, . transparent.
namespace vorsel {

inline constexpr int kPointerWidth = 11, kPointerHeight = 19;
inline constexpr const char* kPointerImage[kPointerHeight] = {
    "B..........",  //
    "BB.........",  //
    "BWB........",  //
    "BWWB.......",  //
    "BWWWB......",  //
    "BWWWWB.....",  //
    "BWWWWWB....",  //
    "BWWWWWWB...",  //
    "BWWWWWWWB..",  //
    "BWWWWWWWWB.",  //
    "BWWWWWBBBBB",  //
    "BWWBWWB....",  //
    "BWB.BWWB...",  //
    "BB..BWWB...",  //
    "B....BWWB..",  //
    ".....BWWB..",  //
    "......BWWB.",  //
    "......BWWB.",  //
    ".......BB..",  //
};

}  // namespace vorsel
