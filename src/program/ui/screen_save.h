// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// Saving a block of the screen into ScreenSave and putting it back.

namespace vorsel {

struct Program;

// One block at a time, always stored from the start of ScreenSave: width and
// height in words 0 and 1, then four 4-bit pixels per word, row by row (the
// 401 x 171 About block takes 17145 of the 20001 words).
void saveBlock(Program& p, double x1, double y1, double x2, double y2);
void restoreBlock(Program& p, double x, double y);

}  // namespace vorsel
