// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The VGA: the screen memory of the machine's face, and a DAC of 16 entries
// of 6-bit red, green and blue behind ports 0x3C7 (read index), 0x3C8 (write
// index) and 0x3C9 (data, three bytes per entry, auto-increment), and the
// 80x25 colour text screen. The graphics screen's 80x30 character grid and
// the text screen use the code page 437 8x16 font.
#include <array>
#include <cstdint>
#include <vector>

#include "machine/port_bus.h"
#include "machine_face.h"

namespace vorsel {

extern const uint8_t kFont8x16[256][16];  // generated at build time

class Vga : public VideoMemory, public PortDevice {
 public:
  struct Rgb6 {
    uint8_t red, green, blue;  // 0-63
    bool operator==(const Rgb6&) const = default;
  };

  explicit Vga(PortBus& bus);
  ~Vga() override;

  uint8_t readPort(uint16_t port) override;
  void writePort(uint16_t port, uint8_t value) override;

  void setMode(Mode mode) override;
  static const std::array<Rgb6, 16>& standardPalette();
  const std::array<Rgb6, 16>& dac() const { return dac_; }

  // The text screen drawn as a 640x400 image of text colour numbers.
  void renderText(std::vector<uint8_t>& out) const;
  // The text screen's cells (0-based) and its cursor, as the program left
  // them.
  TextCell textCell(int row, int column) const { return text_[row * kTextColumns + column]; }
  int textCursorRow() const { return cursor_row_; }
  int textCursorColumn() const { return cursor_column_; }
  // Moves on every write of the graphics screen: while it stands still,
  // what a reader saw there is still there.
  uint64_t graphicsWrites() const { return writes_; }
  // graphicsWrites() as it stood after the last write of row y (0 if never).
  uint64_t rowWrites(int y) const { return row_writes_[size_t(y)]; }

 private:
  PortBus& bus_;
  std::array<Rgb6, 16> dac_;
  uint8_t dac_write_index_ = 0, dac_read_index_ = 0;
  int dac_write_component_ = 0, dac_read_component_ = 0;
  uint8_t dac_pending_[3] = {};
  uint8_t dac_state_ = 0;  // what port 0x3C7 reads: 0 writing, 3 reading
};

// Code page 437 character to its Unicode code point.
char32_t cp437ToUnicode(uint8_t character);

}  // namespace vorsel
