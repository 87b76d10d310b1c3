// SPDX-License-Identifier: LGPL-2.1-or-later
#include "frontends/frame_image.h"

#include <algorithm>
#include <cstring>

#include "frontends/pointer_image.h"

namespace vorsel {
namespace {

// Converts the VGA's colour indices to ARGB and works out which rows a frontend must refresh. Each
// update either rebuilds everything through compose, or, in graphics mode with an unchanged DAC,
// goes through updateGraphics, which compares the screen with the copy kept from the last look.
// Rows are converted from that copy through a table of colour pairs, so setColours must run before
// convertRow. The pointer or text cursor is painted last, over the converted rows, and the kept
// indices never contain it.
constexpr uint32_t kOpaque = 0xFF000000;
constexpr uint32_t kPointerBlack = kOpaque, kPointerWhite = 0xFFFFFFFF;
// Spans closer than this are merged: fewer, slightly larger updates.
constexpr int kMergeGapRows = 8;

// Adding 31, half the divisor, rounds to the nearest value: 32 gives 8191 / 63 = 130, where plain
// truncation of 8160 / 63 would give 129. The ends stay exact, 0 to 0 and 63 to 255.
uint8_t eightBits(uint8_t six_bits) { return uint8_t((six_bits * 255 + 31) / 63); }

std::array<uint32_t, 16> lookupTable(const std::array<Vga::Rgb6, 16>& palette) {
  std::array<uint32_t, 16> table;
  for (size_t i = 0; i < table.size(); ++i) table[i] = argbOf(palette[i]);
  return table;
}

bool sameCell(Vga::TextCell a, Vga::TextCell b) { return a.character == b.character && a.attribute == b.attribute; }

}  // namespace

uint32_t argbOf(Vga::Rgb6 c) {
  return kOpaque | uint32_t(eightBits(c.red)) << 16 | uint32_t(eightBits(c.green)) << 8 | eightBits(c.blue);
}

bool FrameComposer::update(const Vga& vga, const MouseDriver& mouse) {
  changed_.clear();
  const Pointer pointer{mouse.pointerVisible(), mouse.x(), mouse.y()};
  // A DAC change recolours pixels whose indices stay the same, which the row comparison cannot
  // see, so it needs a full rebuild. Text mode ignores the DAC because it is drawn with the
  // standard palette.
  if (!composed_ || vga.mode() != mode_ || (vga.mode() == Vga::Mode::Graphics && vga.dac() != dac_)) {
    compose(vga, mouse);
    return true;
  }
  if (vga.mode() == Vga::Mode::Graphics) return updateGraphics(vga, pointer);
  if (sameText(vga) && cursor_row_ == vga.textCursorRow() && cursor_column_ == vga.textCursorColumn()) return false;
  // Rare (the shell and the error screens): the whole text screen afresh.
  compose(vga, mouse);
  return true;
}

void FrameComposer::compose(const Vga& vga, const MouseDriver& mouse) {
  changed_.clear();
  composed_ = true;
  mode_ = vga.mode();
  if (mode_ == Vga::Mode::Graphics) {
    image_.height = Vga::kHeight;
    dac_ = vga.dac();
    setColours(dac_);
    std::memcpy(pixels_.data(), vga.pixels(), pixels_.size());
    // Kept together with the pixel copy: updateGraphics takes rows with a write count above this
    // as possibly different from the copy.
    writes_seen_ = vga.graphicsWrites();
    for (int y = 0; y < Vga::kHeight; ++y) convertRow(y, &pixels_[size_t(y) * Vga::kWidth]);
    pointer_ = {mouse.pointerVisible(), mouse.x(), mouse.y()};
    // Must follow the row conversion, which would overwrite the pointer.
    drawPointer(pointer_);
  } else {
    image_.height = Vga::kTextPixelHeight;
    setColours(Vga::standardPalette());
    for (int r = 0; r < Vga::kTextRows; ++r)
      for (int c = 0; c < Vga::kTextColumns; ++c) cells_[size_t(r) * Vga::kTextColumns + c] = vga.textCell(r, c);
    vga.renderText(text_pixels_);
    for (int y = 0; y < Vga::kTextPixelHeight; ++y) convertRow(y, &text_pixels_[size_t(y) * Vga::kWidth]);
    drawTextCursor(vga);
  }
  changed_.push_back({0, image_.height});
}

bool FrameComposer::updateGraphics(const Vga& vga, const Pointer& pointer) {
  // Nothing written since the last look: the pixels are the ones kept.
  const bool written = vga.graphicsWrites() != writes_seen_;
  if (!written && pointer == pointer_) return false;
  std::array<bool, Vga::kHeight> redo{};
  // Only the rows written since are compared.
  for (int y = 0; written && y < Vga::kHeight; ++y) {
    const size_t offset = size_t(y) * Vga::kWidth;
    // The write count cheaply rules out untouched rows; the comparison then drops rows that were
    // rewritten with the same pixels.
    if (vga.rowWrites(y) > writes_seen_ && std::memcmp(&pixels_[offset], vga.pixels() + offset, Vga::kWidth) != 0) {
      std::memcpy(&pixels_[offset], vga.pixels() + offset, Vga::kWidth);
      redo[size_t(y)] = true;
    }
  }
  // Moved on only after the loop, which needs the old count to pick out its rows.
  writes_seen_ = vga.graphicsWrites();
  if (!(pointer == pointer_)) {
    // The old position's rows are redone to erase the pointer, the new one's to receive it. Rows
    // beyond the screen are clipped, so a pointer at y = -3 marks rows from 0.
    for (const Pointer& p : {pointer_, pointer})
      if (p.shown)
        for (int y = std::max(0, p.y); y < std::min(Vga::kHeight, p.y + kPointerHeight); ++y) redo[size_t(y)] = true;
    pointer_ = pointer;
  }
  for (int y = 0; y < Vga::kHeight; ++y)
    if (redo[size_t(y)]) {
      convertRow(y, &pixels_[size_t(y) * Vga::kWidth]);
      markChanged(y, y + 1);
    }
  // Reached with no rows when the writes changed no pixel, or when the pointer moved while hidden.
  if (changed_.empty()) return false;
  // Redone rows have lost their part of the pointer. On its other rows this repaints the same
  // pixels.
  drawPointer(pointer_);
  return true;
}

bool FrameComposer::sameText(const Vga& vga) const {
  for (int r = 0; r < Vga::kTextRows; ++r)
    for (int c = 0; c < Vga::kTextColumns; ++c)
      if (!sameCell(vga.textCell(r, c), cells_[size_t(r) * Vga::kTextColumns + c])) return false;
  return true;
}

void FrameComposer::markChanged(int first, int end) {
  // Rows must arrive in ascending order. After row 10 the span ends at 11, so row 18 (18 - 11 = 7)
  // extends it, while row 19 starts a new one.
  if (!changed_.empty() && first - changed_.back().end < kMergeGapRows) {
    changed_.back().end = end;
  } else {
    changed_.push_back({first, end});
  }
}

void FrameComposer::convertRow(int y, const uint8_t* colours) {
  // Two pixels at a time, through a table of every pair of colours.
  uint32_t* out = &image_.argb[size_t(y) * Vga::kWidth];
  for (int x = 0; x < Vga::kWidth; x += 2) {
    // The left pixel is the low four bits and the right one the high four, matching setColours.
    // Masking keeps the index below 256.
    const uint64_t pair = colour_pairs_[(colours[x] & 15) | (colours[x + 1] & 15) << 4];
    std::memcpy(out + x, &pair, sizeof pair);
  }
}

void FrameComposer::setColours(const std::array<Vga::Rgb6, 16>& palette) {
  colours_ = lookupTable(palette);
  for (size_t i = 0; i < colour_pairs_.size(); ++i) {
    const uint32_t pair[2] = {colours_[i & 15], colours_[i >> 4]};
    // Copying the two values in memory order puts the left pixel first whatever the machine's byte
    // order: entry 0x41 holds colour 1, then colour 4.
    std::memcpy(&colour_pairs_[i], pair, sizeof pair);
  }
}

// The text screen's cursor, as the VGA shows it by default: an underline on
// the cell's last two scan lines, in the cell's foreground colour (steady,
// where the hardware would blink it).
void FrameComposer::drawTextCursor(const Vga& vga) {
  // Stored even when the cursor is off the screen and not drawn, since update compares these to
  // notice that it moved.
  cursor_row_ = vga.textCursorRow(), cursor_column_ = vga.textCursorColumn();
  if (cursor_row_ < 0 || cursor_row_ >= Vga::kTextRows || cursor_column_ < 0 || cursor_column_ >= Vga::kTextColumns)
    return;
  const uint32_t colour = colours_[vga.textCell(cursor_row_, cursor_column_).attribute & 15];
  for (int y = cursor_row_ * 16 + 14; y < cursor_row_ * 16 + 16; ++y)
    std::fill_n(&image_.argb[size_t(y) * Vga::kWidth + size_t(cursor_column_) * 8], 8, colour);
}

void FrameComposer::drawPointer(const Pointer& pointer) {
  if (!pointer.shown) return;
  for (int row = 0; row < kPointerHeight; ++row) {
    const int y = pointer.y + row;
    if (y < 0 || y >= Vga::kHeight) continue;
    for (int column = 0; column < kPointerWidth; ++column) {
      const int x = pointer.x + column;
      const char p = kPointerImage[row][column];
      // A dot is transparent. Clipping each column keeps a pointer at the right edge from wrapping
      // into the next row.
      if (p == '.' || x < 0 || x >= Vga::kWidth) continue;
      image_.argb[size_t(y) * Vga::kWidth + size_t(x)] = p == 'W' ? kPointerWhite : kPointerBlack;
    }
  }
}

}  // namespace vorsel
