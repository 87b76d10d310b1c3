// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The mouse, through the driver's interrupt 0x33.
#include <array>
#include <cstdint>

namespace vorsel {

struct Program;

struct MouseState {
  int16_t x = 0, y = 0;
  int16_t leftDown = 0, rightDown = 0;  // -1 while held
};

// The 16-bit far routine the original built to call interrupt 0x33: it loads
// AX, BX, CX and DX from four variables, raises the interrupt and stores the
// registers back. Kept as data; the virtual PC's driver is called directly.
constexpr int kMouseRoutineBytes = 57;
extern const std::array<const char*, kMouseRoutineBytes> kMouseRoutineData;
void fillMouseRoutine(Program& p);

void callMouseDriver(Program& p, int16_t& ax, int16_t& bx, int16_t& cx, int16_t& dx);
int16_t resetMouse(Program& p);
void showPointer(Program& p);
void hidePointer(Program& p);
void pollMouse(Program& p);
void setMouseLimits(Program& p, int16_t xMin, int16_t yMin, int16_t xMax, int16_t yMax);
void waitForRelease(Program& p);

}  // namespace vorsel
