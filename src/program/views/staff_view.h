// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The staff view: notes drawn on scrolling staves.
#include <cstdint>
#include <string>

namespace vorsel {

struct Program;

void drawStaff(Program& p);
void drawClef(Program& p, float x, float y);
void drawNote(Program& p, const std::string& name, int16_t channel, int16_t noteValue);
int16_t noteValueOf(float noteLength);

}  // namespace vorsel
