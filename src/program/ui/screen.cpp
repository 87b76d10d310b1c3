// SPDX-License-Identifier: LGPL-2.1-or-later
#include "ui/screen.h"

#include "state/program.h"

namespace vorsel {

namespace {
bool inTextMode(Program& p) { return p.pc.vga().mode() == VideoMemory::Mode::Text; }

int rowsOfMode(Program& p) { return inTextMode(p) ? VideoMemory::kTextRows : VideoMemory::kGridRows; }

// cursorRow and cursorColumn count from 1, the video memory from 0.
void placeCursor(Program& p) {
  p.pc.vga().setTextCursorPosition(p.screen.cursorRow - 1, p.screen.cursorColumn - 1);
}

// Text that runs off the bottom of the screen scrolls it up, as the BIOS does.
void newLine(Program& p) {
  p.screen.cursorColumn = 1;
  if (p.screen.cursorRow < rowsOfMode(p)) {
    ++p.screen.cursorRow;
  } else if (inTextMode(p)) {
    // The attribute byte holds the background in its high half and the foreground in its low half:
    // 7 on 0 gives 7.
    p.pc.vga().scrollTextUp(uint8_t(p.screen.textBackground * 16 + p.screen.textForeground));
  }
}
}  // namespace

void setGraphicsScreen(Program& p) {
  p.pc.vga().setMode(VideoMemory::Mode::Graphics);
  // A mode set brings back the mode's default colours: bright white text.
  p.screen.textForeground = 15, p.screen.textBackground = 0;
  p.screen.cursorRow = p.screen.cursorColumn = 1;
  placeCursor(p);
}

void setTextScreen(Program& p) {
  p.pc.vga().setMode(VideoMemory::Mode::Text);
  p.screen.textForeground = 7, p.screen.textBackground = 0;
  p.screen.cursorRow = p.screen.cursorColumn = 1;
  placeCursor(p);
}

void clearScreen(Program& p) {
  VideoMemory& vga = p.pc.vga();
  if (inTextMode(p))
    vga.clearText();
  else
    vga.clearGraphics();
  p.screen.cursorRow = p.screen.cursorColumn = 1;
  placeCursor(p);
}

// The masks keep the foreground in 0 to 15 and the background in 0 to 7, so 17 becomes 1 and the
// attribute byte cannot exceed 7 x 16 + 15 = 127. A negative background, the default, leaves the
// old one in place.
void setTextColour(Program& p, int16_t foreground, int16_t background) {
  p.screen.textForeground = int16_t(foreground & 15);
  if (background >= 0) p.screen.textBackground = int16_t(background & 7);
}

void setTextCursor(Program& p, int16_t row, int16_t column) {
  p.screen.cursorRow = row;
  p.screen.cursorColumn = column;
  placeCursor(p);
}

void printLine(Program& p, const std::string& text) {
  VideoMemory& vga = p.pc.vga();
  const bool text_mode = inTextMode(p);
  const uint8_t attribute = uint8_t(p.screen.textBackground * 16 + p.screen.textForeground);
  for (char c : text) {
    // The wrap waits until another character needs the room. A text of exactly 80 characters from
    // column 1 fills its row, and the newLine after the loop moves down once; wrapping straight
    // after the 80th would leave an empty row.
    if (p.screen.cursorColumn > VideoMemory::kGridColumns) newLine(p);
    int row = p.screen.cursorRow - 1, column = p.screen.cursorColumn - 1;
    if (text_mode)
      vga.setTextCell(row, column, uint8_t(c), attribute);
    else
      vga.drawGridCharacter(row, column, uint8_t(c), uint8_t(p.screen.textForeground));
    ++p.screen.cursorColumn;
  }
  newLine(p);
  // The loop advances only the stored position, so the video memory's cursor is set once, at the
  // end.
  placeCursor(p);
}

}  // namespace vorsel
