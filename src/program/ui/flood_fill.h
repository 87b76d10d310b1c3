// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// Filling an enclosed area, as BASIC's PAINT.
#include <cstdint>

namespace vorsel {

struct Program;

// Fills the area around (x, y) enclosed by pixels of colour border, as BASIC's
// PAINT: every pixel reachable through horizontal and vertical neighbours that
// is not of the border colour, so a diagonal line's corner-to-corner pixels
// hold it. A seed on a border pixel fills nothing. Iterative, any area size.
void floodFill(Program& p, double x, double y, int16_t paint, int16_t border);

}  // namespace vorsel
