/*
 * Zeroes every entry of the screen state's GlyphTable, keeping its size.
 */
#include "ui/font.h"

#include "app/program.h"

namespace vorsel {

void decodeFont(Program& p) { std::fill(p.screen.GlyphTable.begin(), p.screen.GlyphTable.end(), 0); }

}  // namespace vorsel
