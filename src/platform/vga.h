#pragma once
// The VGA: a 640x480 framebuffer of colour numbers 0-15, a DAC of 16 entries
// of 6-bit red, green and blue behind ports 0x3C7 (read index), 0x3C8 (write
// index) and 0x3C9 (data, three bytes per entry, auto-increment), and the
// 80x25 colour text screen. The graphics screen's 80x30 character grid and
// the text screen use the code page 437 8x16 font.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/port_bus.h"

namespace vorsel {

extern const uint8_t kFont8x16[256][16];  // generated at build time

class Vga : public PortDevice {
 public:
  static constexpr int kWidth = 640, kHeight = 480;
  static constexpr int kGridColumns = 80, kGridRows = 30;
  static constexpr int kTextColumns = 80, kTextRows = 25;
  static constexpr int kTextPixelHeight = 400;  // the text screen as pixels
  static constexpr uint16_t kDacReadIndexPort = 0x3C7, kDacWriteIndexPort = 0x3C8,
                            kDacDataPort = 0x3C9;

  enum class Mode { Graphics, Text };
  struct Rgb6 {
    uint8_t red, green, blue;  // 0-63
    bool operator==(const Rgb6&) const = default;
  };
  struct TextCell {
    uint8_t character;
    uint8_t attribute;  // background * 16 + foreground
  };

  explicit Vga(PortBus& bus);
  ~Vga() override;

  uint8_t readPort(uint16_t port) override;
  void writePort(uint16_t port, uint8_t value) override;

  // A mode set clears the screen and loads the standard 16-colour DAC values.
  void setMode(Mode mode);
  Mode mode() const { return mode_; }
  static const std::array<Rgb6, 16>& standardPalette();

  // Graphics screen; coordinates outside the screen are clipped (reads give 0).
  void setPixel(int x, int y, uint8_t colour) {
    if (unsigned(x) < kWidth && unsigned(y) < kHeight) pixels_[y * kWidth + x] = colour & 15;
  }
  uint8_t pixel(int x, int y) const {
    return unsigned(x) < kWidth && unsigned(y) < kHeight ? pixels_[y * kWidth + x] : 0;
  }
  uint8_t* pixels() { return pixels_.data(); }
  const uint8_t* pixels() const { return pixels_.data(); }
  void clearGraphics();
  // One 8x16 character in the cell at 0-based grid row and column, in colour
  // on a background of colour 0.
  void drawGridCharacter(int row, int column, uint8_t character, uint8_t colour);

  // Text screen, 0-based rows and columns.
  void setTextCell(int row, int column, uint8_t character, uint8_t attribute);
  TextCell textCell(int row, int column) const { return text_[row * kTextColumns + column]; }
  void clearText();  // blanks in light grey on black
  void scrollTextUp(uint8_t attribute);  // the new bottom row is blank
  void setTextCursorPosition(int row, int column) { cursor_row_ = row, cursor_column_ = column; }
  int textCursorRow() const { return cursor_row_; }
  int textCursorColumn() const { return cursor_column_; }

  const std::array<Rgb6, 16>& dac() const { return dac_; }

  // The text screen drawn as a 640x400 image of text colour numbers.
  void renderText(std::vector<uint8_t>& out) const;

 private:
  PortBus& bus_;
  Mode mode_ = Mode::Text;
  std::vector<uint8_t> pixels_;
  std::vector<TextCell> text_;
  std::array<Rgb6, 16> dac_;
  int cursor_row_ = 0, cursor_column_ = 0;
  uint8_t dac_write_index_ = 0, dac_read_index_ = 0;
  int dac_write_component_ = 0, dac_read_component_ = 0;
  uint8_t dac_pending_[3] = {};
  uint8_t dac_state_ = 0;  // what port 0x3C7 reads: 0 writing, 3 reading
};

// Code page 437 character to its Unicode code point.
char32_t cp437ToUnicode(uint8_t character);

}  // namespace vorsel
