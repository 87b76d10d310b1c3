// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The picture the window and the web page show, made without SDL: the VGA's
// screen as ARGB through the DAC (6-bit components scaled to 8 bits as
// (v * 255 + 31) / 63),
// with the driver's pointer over it while the driver shows it. The pointer
// is drawn here, never into the framebuffer, so the program never reads it.
// The text screen uses the standard text colours and shows its cursor; the
// pointer belongs to the graphics screen and is not drawn over text.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "machine/mouse_driver.h"
#include "machine/vga.h"

namespace vorsel {

uint32_t argbOf(Vga::Rgb6 colour);

struct FrameImage {
  static constexpr int kWidth = Vga::kWidth, kMaxHeight = Vga::kHeight;
  std::vector<uint32_t> argb = std::vector<uint32_t>(size_t(kWidth) * kMaxHeight);
  int height = kMaxHeight;  // 400 for the text screen
};

// Rows first to end - 1 of the picture.
struct RowSpan {
  int first, end;
};

// Keeps the window's picture and remakes only the rows whose pixels, colours
// or pointer changed, so that an idle or nearly idle screen costs little.
class FrameComposer {
 public:
  // Brings the picture up to date; true when anything changed (always at
  // the first call). changed() then lists the rows that did.
  bool update(const Vga& vga, const MouseDriver& mouse);
  // Remakes the whole picture.
  void compose(const Vga& vga, const MouseDriver& mouse);
  const FrameImage& image() const { return image_; }
  const std::vector<RowSpan>& changed() const { return changed_; }

 private:
  struct Pointer {
    bool shown = false;
    int x = 0, y = 0;
    bool operator==(const Pointer&) const = default;
  };
  void markChanged(int first, int end);
  void setColours(const std::array<Vga::Rgb6, 16>& palette);
  void convertRow(int y, const uint8_t* colours);
  void drawPointer(const Pointer& pointer);
  void drawTextCursor(const Vga& vga);
  bool updateGraphics(const Vga& vga, const Pointer& pointer);
  bool sameText(const Vga& vga) const;

  FrameImage image_;
  std::vector<RowSpan> changed_;
  // What the picture shows now.
  bool composed_ = false;
  Vga::Mode mode_ = Vga::Mode::Text;
  std::array<Vga::Rgb6, 16> dac_{};
  std::array<uint32_t, 16> colours_{};       // the colours shown, as ARGB
  std::array<uint64_t, 256> colour_pairs_{};  // two of them side by side
  Pointer pointer_;
  uint64_t writes_seen_ = 0;  // the VGA's graphicsWrites() when its pixels were copied
  int cursor_row_ = -1, cursor_column_ = -1;
  std::vector<uint8_t> pixels_ = std::vector<uint8_t>(size_t(Vga::kWidth) * Vga::kHeight);
  std::vector<Vga::TextCell> cells_ = std::vector<Vga::TextCell>(size_t(Vga::kTextColumns) * Vga::kTextRows);
  std::vector<uint8_t> text_pixels_;
};

}  // namespace vorsel
