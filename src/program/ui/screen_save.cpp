// SPDX-License-Identifier: LGPL-2.1-or-later
// saveBlock and restoreBlock: the save-under buffer of menus and boxes.
//
// Layout of a block in ScreenSave (16-bit words, always from index 0):
//   word 0        width in pixels
//   word 1        height in pixels
//   word 2 + n/4  pixel n of the block, bits 4(n mod 4) to 4(n mod 4) + 3
// with the pixels numbered row by row from the top-left corner, rows packed
// with no padding. The About box's 401 x 171 block takes 2 + 17143 words of
// the 20001.
#include <algorithm>
#include <cstdint>

#include "state/program.h"
#include "ui/draw.h"
#include "ui/draw_pixels.h"
#include "ui/screen_save.h"

namespace vorsel {

namespace {
constexpr size_t kHeaderWords = 2;
constexpr size_t kPixelsPerWord = 4;
}  // namespace

// Parts of the rectangle off the screen are saved as colour 0. A block larger
// than the array is cut to the rows that fit (none of the program's blocks
// comes near); one whose single row does not fit saves as an empty block.
void saveBlock(Program& p, double x1, double y1, double x2, double y2) {
  std::vector<uint16_t>& save = p.screen.ScreenSave;
  if (save.size() < kHeaderWords) return;
  const VideoMemory& vga = p.pc.vga();
  const int ax = pixelCoordinate(x1), ay = pixelCoordinate(y1), bx = pixelCoordinate(x2), by = pixelCoordinate(y2);
  const int left = std::min(ax, bx), top = std::min(ay, by);
  const int64_t width = int64_t(std::max(ax, bx)) - left + 1, height = int64_t(std::max(ay, by)) - top + 1;
  const int64_t capacity = int64_t((save.size() - kHeaderWords) * kPixelsPerWord);
  const int64_t rows = width > UINT16_MAX ? 0 : std::min({height, capacity / width, int64_t(UINT16_MAX)});
  const int64_t columns = rows == 0 ? 0 : width;
  save[0] = uint16_t(columns);
  save[1] = uint16_t(rows);
  std::fill(save.begin() + kHeaderWords, save.end(), 0);
  size_t n = 0;
  for (int row = 0; row < int(rows); ++row)
    for (int column = 0; column < int(columns); ++column, ++n) {
      const uint16_t colour = vga.pixel(left + column, top + row);
      save[kHeaderWords + n / kPixelsPerWord] |= uint16_t(colour << (4 * (n % kPixelsPerWord)));
    }
}

void restoreBlock(Program& p, double x, double y) {
  const std::vector<uint16_t>& save = p.screen.ScreenSave;
  if (save.size() < kHeaderWords) return;
  VideoMemory& vga = p.pc.vga();
  const int left = pixelCoordinate(x), top = pixelCoordinate(y);
  const int64_t columns = save[0], rows = save[1];
  if (columns * rows > int64_t((save.size() - kHeaderWords) * kPixelsPerWord)) return;  // not a saved block
  size_t n = 0;
  for (int row = 0; row < int(rows); ++row)
    for (int column = 0; column < int(columns); ++column, ++n) {
      const uint16_t word = save[kHeaderWords + n / kPixelsPerWord];
      vga.setPixel(left + column, top + row, uint8_t(word >> (4 * (n % kPixelsPerWord)) & 15));
    }
}

}  // namespace vorsel
