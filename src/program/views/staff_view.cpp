// SPDX-License-Identifier: LGPL-2.1-or-later
#include "views/staff_view.h"

#include "state/program.h"
#include "ui/draw.h"
#include "ui/circle.h"

namespace vorsel {

namespace {

constexpr int16_t kStaffBackground = 0, kStaffLines = 7, kStaffInk = 15;

// The line through the clef point, where the letter A sits.
float notePosition(int16_t channel, char letter) {
  // Channels count from 1 and each letter after A sits 3 pixels higher. On channel 1, A is at 40 +
  // 26 = 66, between the staff lines at 63 and 69, B is at 63 and G at 48.
  return float(40 * channel + 26 + 3 * (65 - int(letter)));
}

}  // namespace

int16_t noteValueOf(float noteLength) {
  // Four tests in this order, a later match replacing an earlier one.
  int16_t value = 0;
  // The ranges overlap slightly so that no length falls between them, and in an overlap the longer
  // note wins: 0.195 is set to 8 here, then to 4 by the next test. Zero and negative lengths stay
  // 8.
  if (noteLength < 0.2f) value = 8;
  if (noteLength > 0.19f && noteLength < 0.7f) value = 4;
  if (noteLength > 0.69f && noteLength < 2.0f) value = 2;
  if (noteLength > 1.9f) value = 1;
  return value;
}

void drawStaff(Program& p) {
  // With no song loaded the view still shows three empty staves.
  const int C = p.song.channelCount() == 0 ? 3 : p.song.channelCount();
  hidePointer(p);
  fillBox(p, 0, 26, 639, 444, kStaffBackground);
  // b is 1, 41, 81 and so on, one pass per channel. Its offset of 65 for the clef gives the same
  // height as notePosition's A: 66 on channel 1.
  for (int b = 1; b <= 40 * C; b += 40) {
    for (int line = 50; line <= 74; line += 6) drawLine(p, 0, b + line, 639, b + line, kStaffLines);
    drawClef(p, 20.0f, float(b + 65));
  }
  showPointer(p);
}

void drawClef(Program& p, float x, float y) {
  static constexpr float kPoints[21][2] = {
      {3, 4},   {-1, 1},  {0, -1},   {7, -2},  {9, 1},  {6, 8},   {1, 10},
      {-6, 9},  {-7, 3},  {-6, -3},  {-3, -8}, {5, -16}, {4, -20}, {1, -19},
      {2, -10}, {4, -3},  {3, 12},   {1, 16},  {-2, 15}, {-1, 11}, {-3, 12},
  };
  for (int i = 1; i < 21; ++i)
    drawLine(p, x + kPoints[i - 1][0], y + kPoints[i - 1][1], x + kPoints[i][0], y + kPoints[i][1], kStaffInk);
}

// The name must not be empty, since its first character sets the height and its last tells a
// sharp. A sharp is drawn at its letter's own height, with the sign to the left of the head.
void drawNote(Program& p, const std::string& name, int16_t channel, int16_t noteValue) {
  const float x = p.ScrollX;
  const float yc = notePosition(channel, name[0]);
  hidePointer(p);
  drawCircle(p, x, yc, 4, kStaffInk, kFullCircle, kFullCircle, 0.4f);
  // Values 4 and 8 get a filled head; 1 and 2 keep it open.
  if (noteValue > 2) fillBox(p, x - 3.0f, yc - 2.0f, x + 2.0f, yc + 2.0f, kStaffInk);
  if (noteValue > 1) {
    // A and B are the lowest positions on a staff, so their stems rise from the right of the head;
    // the stems of the other letters hang from its left.
    if (name[0] < 'C') {  // A and B: stem up
      drawLine(p, x + 4.0f, yc, x + 4.0f, yc - 16.0f, kStaffInk);
      if (noteValue > 7) {
        drawLine(p, x + 4.0f, yc - 16.0f, x + 6.0f, yc - 10.0f, kStaffInk);
        drawLine(p, x + 6.0f, yc - 10.0f, x + 10.0f, yc - 7.0f, kStaffInk);
        drawLine(p, x + 10.0f, yc - 7.0f, x + 8.0f, yc - 5.0f, kStaffInk);
      }
    } else {
      drawLine(p, x - 4.0f, yc, x - 4.0f, yc + 16.0f, kStaffInk);
      if (noteValue > 7) {
        drawLine(p, x - 4.0f, yc + 16.0f, x, yc + 11.0f, kStaffInk);
        drawLine(p, x, yc + 11.0f, x + 5.0f, yc + 7.0f, kStaffInk);
      }
    }
  }
  if (name.back() == '#') {
    drawLine(p, x - 7.0f, yc - 7.0f, x - 10.0f, yc - 2.0f, kStaffInk);
    drawLine(p, x - 3.0f, yc - 7.0f, x - 7.0f, yc - 1.0f, kStaffInk);
    drawLine(p, x - 10.0f, yc - 6.0f, x - 2.0f, yc - 5.0f, kStaffInk);
    drawLine(p, x - 11.0f, yc - 4.0f, x - 3.0f, yc - 3.0f, kStaffInk);
  }
  showPointer(p);
}

}  // namespace vorsel
