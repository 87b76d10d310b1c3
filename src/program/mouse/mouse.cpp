// SPDX-License-Identifier: LGPL-2.1-or-later
#include "mouse/mouse.h"

#include "state/program.h"
#include "playback/scheduler.h"

namespace vorsel {

// Mouse requests go through callMouseDriver, which copies four signed values into a register
// block, raises the virtual PC's mouse interrupt and copies the registers back. The helpers pick a
// driver function in ax; pollMouse leaves its answer in p.mouse, where waitForRelease reads it.
// The hex text here is only turned into bytes in p.MouseRoutine.
const std::array<const char*, kMouseRoutineBytes> kMouseRoutineData = {
    "55", "89", "E5", "8B", "5E", "0C", "8B", "07", "50", "8B", "5E", "0A", "8B", "07", "50",
    "8B", "5E", "08", "8B", "0F", "8B", "5E", "06", "8B", "17", "5B", "58", "1E", "07", "CD",
    "33", "53", "8B", "5E", "0C", "89", "07", "58", "8B", "5E", "0A", "89", "07", "8B", "5E",
    "08", "89", "0F", "8B", "5E", "06", "89", "17", "5D", "CA", "08", "00"};

namespace {
// Takes two digits, letters in upper case: "3F" gives 3 * 16 + 15 = 63.
uint8_t hexByte(const char* text) {
  auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
  return uint8_t(digit(text[0]) * 16 + digit(text[1]));
}
}  // namespace

void fillMouseRoutine(Program& p) {
  for (int i = 0; i < kMouseRoutineBytes; ++i) p.MouseRoutine[i] = hexByte(kMouseRoutineData[i]);
}

void callMouseDriver(Program& p, int16_t& ax, int16_t& bx, int16_t& cx, int16_t& dx) {
  MouseRegisters r{uint16_t(ax), uint16_t(bx), uint16_t(cx), uint16_t(dx)};
  p.pc.mouseInterrupt(r);
  ax = int16_t(r.ax), bx = int16_t(r.bx), cx = int16_t(r.cx), dx = int16_t(r.dx);
}

int16_t resetMouse(Program& p) {
  int16_t ax = 0, bx = 0, cx = 0, dx = 0;
  callMouseDriver(p, ax, bx, cx, dx);
  return ax;
}

void showPointer(Program& p) {
  int16_t ax = 1, bx = 0, cx = 0, dx = 0;
  callMouseDriver(p, ax, bx, cx, dx);
}

void hidePointer(Program& p) {
  int16_t ax = 2, bx = 0, cx = 0, dx = 0;
  callMouseDriver(p, ax, bx, cx, dx);
}

void pollMouse(Program& p) {
  int16_t ax = 3, bx = 0, cx = 0, dx = 0;
  callMouseDriver(p, ax, bx, cx, dx);
  p.mouse.leftDown = (bx & 1) ? -1 : 0;
  p.mouse.rightDown = (bx & 2) ? -1 : 0;
  p.mouse.x = cx;
  p.mouse.y = dx;
}

void setMouseLimits(Program& p, int16_t xMin, int16_t yMin, int16_t xMax, int16_t yMax) {
  int16_t ax = 7, bx = 0, cx = xMin, dx = xMax;
  callMouseDriver(p, ax, bx, cx, dx);
  // The first call stored the driver's registers back into all four variables, so each is set
  // again.
  ax = 8, bx = 0, cx = yMin, dx = yMax;
  callMouseDriver(p, ax, bx, cx, dx);
}

void waitForRelease(Program& p) {
  // Polls before testing, so an old leftDown cannot end the wait; the tick keeps a playing song
  // going while the button is held.
  do {
    if (p.Playing == -1) soundTick(p);
    pollMouse(p);
  } while (p.mouse.leftDown != 0);
}

}  // namespace vorsel
