#pragma once
// The picture the window shows, made without SDL: the VGA's screen as ARGB
// through the DAC (6-bit components scaled to 8 bits as (v * 255 + 31) / 63),
// with the driver's pointer over it while the driver shows it. The pointer
// is drawn here, never into the framebuffer, so the program never reads it.
// The text screen uses the standard text colours; the pointer belongs to
// the graphics screen and is not drawn over text.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/mouse_driver.h"
#include "platform/vga.h"

namespace vorsel {

uint32_t argbOf(Vga::Rgb6 colour);

struct FrameImage {
  static constexpr int kWidth = Vga::kWidth, kMaxHeight = Vga::kHeight;
  std::vector<uint32_t> argb = std::vector<uint32_t>(size_t(kWidth) * kMaxHeight);
  int height = kMaxHeight;  // 400 for the text screen
};

// Keeps the window's picture and remakes it only when what it shows changed.
class FrameComposer {
 public:
  // True when the picture changed since the last call (always at the first),
  // and then the picture is up to date.
  bool update(const Vga& vga, const MouseDriver& mouse);
  // Remakes the picture unconditionally.
  void compose(const Vga& vga, const MouseDriver& mouse);
  const FrameImage& image() const { return image_; }

 private:
  struct Shown {
    Vga::Mode mode = Vga::Mode::Text;
    std::array<Vga::Rgb6, 16> dac{};
    bool pointer_visible = false;
    int pointer_x = 0, pointer_y = 0;
    std::vector<uint8_t> pixels;           // graphics screen
    std::vector<Vga::TextCell> cells;      // text screen
  };
  void remember(const Vga& vga, const MouseDriver& mouse, Shown& shown) const;
  bool same(const Vga& vga, const MouseDriver& mouse) const;
  void drawPointer(int x, int y);

  FrameImage image_;
  std::vector<uint8_t> text_pixels_;
  Shown shown_;
  bool composed_ = false;
};

}  // namespace vorsel
