// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The graphics and text screens as the program uses them: mode sets, the
// text cursor and colours, and line printing on the graphics screen's 80x30
// character grid or the 80x25 text screen.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vorsel {

struct Program;

constexpr int kScreenSaveWords = 20001;   // indices 0 to 20000
constexpr int kGlyphTableBytes = 10368;   // 128 cells of 81 bytes
constexpr uint8_t kGlyphSet = 16;

struct ScreenState {
  std::vector<uint16_t> ScreenSave;
  std::vector<uint8_t> GlyphTable;
  int16_t textForeground = 7, textBackground = 0;
  int16_t cursorRow = 1, cursorColumn = 1;  // 1-based
};

void setGraphicsScreen(Program& p);
void setTextScreen(Program& p);
void clearScreen(Program& p);
void setTextColour(Program& p, int16_t foreground, int16_t background = -1);
void setTextCursor(Program& p, int16_t row, int16_t column);
void printLine(Program& p, const std::string& text);

}  // namespace vorsel
