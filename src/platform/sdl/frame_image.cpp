/*
 * Turns the VGA's screen into ARGB pixels and avoids the work when nothing visible has changed. An
 * update compares the machine with the snapshot in shown_; if they differ, it composes the picture
 * and takes a new snapshot. Colour numbers go through a 16-entry table built once per conversion,
 * and in graphics mode the pointer is painted over the result.
 */
#include "platform/sdl/frame_image.h"

#include <algorithm>
#include <cstring>

#include "platform/sdl/pointer_image.h"

namespace vorsel {
namespace {

constexpr uint32_t kOpaque = 0xFF000000;
constexpr uint32_t kPointerBlack = kOpaque, kPointerWhite = 0xFFFFFFFF;

// Adding 31, just under half of 63, rounds to the nearest value: 0 stays 0, 21 becomes 85, 42
// becomes 170 and 63 becomes 255.
uint8_t eightBits(uint8_t six_bits) { return uint8_t((six_bits * 255 + 31) / 63); }

std::array<uint32_t, 16> lookupTable(const std::array<Vga::Rgb6, 16>& palette) {
  std::array<uint32_t, 16> table;
  for (size_t i = 0; i < table.size(); ++i) table[i] = argbOf(palette[i]);
  return table;
}

void convert(const uint8_t* colours, size_t count, const std::array<Vga::Rgb6, 16>& palette, uint32_t* out) {
  const std::array<uint32_t, 16> table = lookupTable(palette);
  for (size_t i = 0; i < count; ++i) out[i] = table[colours[i] & 15];
}

bool sameCell(Vga::TextCell a, Vga::TextCell b) { return a.character == b.character && a.attribute == b.attribute; }

}  // namespace

uint32_t argbOf(Vga::Rgb6 c) {
  return kOpaque | uint32_t(eightBits(c.red)) << 16 | uint32_t(eightBits(c.green)) << 8 | eightBits(c.blue);
}

bool FrameComposer::update(const Vga& vga, const MouseDriver& mouse) {
  // composed_ must be tested first: before the first picture shown_ has no cells or pixels, and
  // comparing the text screen would index an empty vector.
  if (composed_ && same(vga, mouse)) return false;
  compose(vga, mouse);
  return true;
}

void FrameComposer::compose(const Vga& vga, const MouseDriver& mouse) {
  if (vga.mode() == Vga::Mode::Graphics) {
    image_.height = Vga::kHeight;
    convert(vga.pixels(), size_t(Vga::kWidth) * Vga::kHeight, vga.dac(), image_.argb.data());
    if (mouse.pointerVisible()) drawPointer(mouse.x(), mouse.y());
  } else {
    image_.height = Vga::kTextPixelHeight;
    vga.renderText(text_pixels_);
    convert(text_pixels_.data(), text_pixels_.size(), Vga::standardPalette(), image_.argb.data());
  }
  remember(vga, mouse, shown_);
  composed_ = true;
}

void FrameComposer::drawPointer(int x, int y) {
  for (int row = 0; row < kPointerHeight; ++row) {
    const int screen_y = y + row;
    // The pointer may hang over any edge, so each pixel is clipped on its own; at x = -3 the first
    // three columns are skipped and the rest land from screen column 0.
    if (screen_y < 0 || screen_y >= Vga::kHeight) continue;
    for (int column = 0; column < kPointerWidth; ++column) {
      const int screen_x = x + column;
      const char p = kPointerImage[row][column];
      if (p == '.' || screen_x < 0 || screen_x >= Vga::kWidth) continue;
      image_.argb[size_t(screen_y) * Vga::kWidth + size_t(screen_x)] = p == 'W' ? kPointerWhite : kPointerBlack;
    }
  }
}

// Stores just the state that the current mode displays. What is left from the other mode goes
// stale, which does no harm because same compares the modes before anything else.
void FrameComposer::remember(const Vga& vga, const MouseDriver& mouse, Shown& shown) const {
  shown.mode = vga.mode();
  if (shown.mode == Vga::Mode::Graphics) {
    shown.dac = vga.dac();
    shown.pointer_visible = mouse.pointerVisible();
    shown.pointer_x = mouse.x(), shown.pointer_y = mouse.y();
    shown.pixels.assign(vga.pixels(), vga.pixels() + size_t(Vga::kWidth) * Vga::kHeight);
  } else {
    shown.cells.resize(size_t(Vga::kTextRows) * Vga::kTextColumns);
    for (int r = 0; r < Vga::kTextRows; ++r)
      for (int c = 0; c < Vga::kTextColumns; ++c) shown.cells[size_t(r) * Vga::kTextColumns + c] = vga.textCell(r, c);
  }
}

bool FrameComposer::same(const Vga& vga, const MouseDriver& mouse) const {
  if (vga.mode() != shown_.mode) return false;
  if (vga.mode() == Vga::Mode::Graphics) {
    if (vga.dac() != shown_.dac || mouse.pointerVisible() != shown_.pointer_visible) return false;
    // Movement of a hidden pointer does not alter the picture, so the position counts only while
    // it is visible.
    if (mouse.pointerVisible() && (mouse.x() != shown_.pointer_x || mouse.y() != shown_.pointer_y)) return false;
    return std::memcmp(vga.pixels(), shown_.pixels.data(), shown_.pixels.size()) == 0;
  }
  for (int r = 0; r < Vga::kTextRows; ++r)
    for (int c = 0; c < Vga::kTextColumns; ++c)
      if (!sameCell(vga.textCell(r, c), shown_.cells[size_t(r) * Vga::kTextColumns + c])) return false;
  return true;
}

}  // namespace vorsel
