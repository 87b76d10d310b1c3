// SPDX-License-Identifier: LGPL-2.1-or-later
#include "machine/vga.h"

#include <algorithm>

#include "machine/cp437.h"

namespace vorsel {

namespace {

// The adapter has 256 DAC entries; this screen only ever has 16, so an index
// selects entry index mod 16.
constexpr uint8_t dacEntry(uint8_t index) { return index & 15; }

// DAC state as port 0x3C7 reads it back: 0 after a write index, 3 after a
// read index.
constexpr uint8_t kDacStateWriting = 0x00, kDacStateReading = 0x03;

}  // namespace

Vga::Vga(PortBus& bus)
    : VideoMemory(kFont8x16), bus_(bus), dac_(standardPalette()) {
  bus_.attach(kDacReadIndexPort, kDacDataPort, *this);
}

Vga::~Vga() { bus_.detach(*this); }

const std::array<Vga::Rgb6, 16>& Vga::standardPalette() {
  static const std::array<Rgb6, 16> palette = {{
      {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
      {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
      {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
      {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
  }};
  return palette;
}

// DAC ports:
//   0x3C8 write: write index; the next three 0x3C9 writes are R, G, B, and
//                the entry changes when the third arrives, then the index
//                moves on.
//   0x3C7 write: read index; the next three 0x3C9 reads give R, G, B, then
//                the index moves on.
//   0x3C7 read:  DAC state; 0x3C8 read: the write index.
uint8_t Vga::readPort(uint16_t port) {
  switch (port) {
    case kDacReadIndexPort:
      return dac_state_;
    case kDacWriteIndexPort:
      return dac_write_index_;
    case kDacDataPort: {
      const Rgb6& entry = dac_[dacEntry(dac_read_index_)];
      const uint8_t components[3] = {entry.red, entry.green, entry.blue};
      const uint8_t value = components[dac_read_component_];
      if (++dac_read_component_ == 3) {
        dac_read_component_ = 0;
        ++dac_read_index_;
      }
      return value;
    }
    default:
      return PortBus::kUndecodedValue;
  }
}

void Vga::writePort(uint16_t port, uint8_t value) {
  switch (port) {
    case kDacReadIndexPort:
      dac_read_index_ = value;
      dac_read_component_ = 0;
      dac_state_ = kDacStateReading;
      break;
    case kDacWriteIndexPort:
      dac_write_index_ = value;
      dac_write_component_ = 0;
      dac_state_ = kDacStateWriting;
      break;
    case kDacDataPort:
      dac_pending_[dac_write_component_] = value & 63;  // the DAC is 6 bits wide
      if (++dac_write_component_ == 3) {
        dac_[dacEntry(dac_write_index_)] = {dac_pending_[0], dac_pending_[1], dac_pending_[2]};
        dac_write_component_ = 0;
        ++dac_write_index_;
      }
      break;
    default:
      break;
  }
}

void Vga::setMode(Mode mode) {
  mode_ = mode;
  clearGraphics();
  clearText();
  dac_ = standardPalette();
  dac_write_index_ = dac_read_index_ = 0;
  dac_write_component_ = dac_read_component_ = 0;
  dac_state_ = kDacStateWriting;
}

void Vga::renderText(std::vector<uint8_t>& out) const {
  out.resize(size_t(kWidth) * kTextPixelHeight);
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      const TextCell cell = text_[row * kTextColumns + column];
      const uint8_t foreground = cell.attribute & 15;
      const uint8_t background = (cell.attribute >> 4) & 7;  // bit 7 is blink, not colour
      const uint8_t* glyph = kFont8x16[cell.character];
      for (int y = 0; y < kCellHeight; ++y) {
        uint8_t* line = &out[size_t(row * kCellHeight + y) * kWidth + column * kCellWidth];
        for (int x = 0; x < kCellWidth; ++x) line[x] = glyph[y] & (0x80 >> x) ? foreground : background;
      }
    }
  }
}

char32_t cp437ToUnicode(uint8_t character) { return kCp437ToUnicode[character]; }

}  // namespace vorsel
