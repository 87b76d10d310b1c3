// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// Circles, arcs and ellipses, as BASIC's CIRCLE.
#include <cstdint>

namespace vorsel {

struct Program;

// Angles in radians from the direction of increasing x, anticlockwise as
// seen on the screen (pi/2 points up); an arc runs anticlockwise from start
// to end (start 3.0, end 0.2: the lower arc). Aspect is vertical radius /
// horizontal radius: below 1 the radius is horizontal, otherwise vertical;
// aspect 0 draws a flat horizontal line. A closed, gap-free thin outline.
constexpr double kFullCircle = -1.0;  // as start and end: the whole circle; as start alone 0, as end alone 2 pi
void drawCircle(Program& p, double x, double y, double radius, int16_t colour, double start = kFullCircle,
                double end = kFullCircle, double aspect = 1.0);

}  // namespace vorsel
