// SPDX-License-Identifier: LGPL-2.1-or-later
#include "captures/dro_writer.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vorsel {

namespace {

// Turns timed FM register writes into code and value pairs. Opening writes a header whose counts
// are still zero; each event then adds the delay pairs that bring the position up to its
// millisecond, followed by its own pair. Closing adds the last delay, fills in the counts and
// commits the file.
void put16(uint8_t* at, uint16_t v) { at[0] = uint8_t(v), at[1] = uint8_t(v >> 8); }
void put32(uint8_t* at, uint32_t v) { put16(at, uint16_t(v)), put16(at + 2, uint16_t(v >> 16)); }

std::array<uint8_t, DroWriter::kCodemapLength> buildCodemap() {
  std::array<uint8_t, DroWriter::kCodemapLength> map{};
  size_t n = 0;
  // A register's place in this order is its code. The groups must add up to kCodemapLength: 5 + 5
  // x 18 + 3 x 9 + 1 = 123.
  for (uint8_t reg : {0x01, 0x02, 0x03, 0x04, 0x08}) map[n++] = reg;
  for (uint8_t group : {0x20, 0x40, 0x60, 0x80, 0xE0})
    for (uint8_t op : {0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 16, 17, 18, 19, 20, 21}) map[n++] = uint8_t(group + op);
  for (uint8_t group : {0xA0, 0xB0, 0xC0})
    for (uint8_t channel = 0; channel < 9; ++channel) map[n++] = uint8_t(group + channel);
  map[n++] = 0xBD;
  return map;
}

}  // namespace

const std::array<uint8_t, DroWriter::kCodemapLength>& DroWriter::codemap() {
  static const std::array<uint8_t, kCodemapLength> map = buildCodemap();
  return map;
}

uint8_t DroWriter::codeOf(uint8_t reg) {
  static const std::array<uint8_t, 256> codes = [] {
    std::array<uint8_t, 256> c;
    // 0xFF cannot clash with a real code: registers take 0 to 122, the delays 123 and 124.
    c.fill(0xFF);
    for (size_t i = 0; i < kCodemapLength; ++i) c[codemap()[i]] = uint8_t(i);
    return c;
  }();
  return codes[reg];
}

bool DroWriter::open(const std::string& path, OplChip chip, std::string& error) {
  if (!file_.create(path, error)) return false;
  ms_ = pairs_ = 0;
  // The header, with the counts filled in at the end.
  std::vector<uint8_t> h(kFixedHeaderBytes + kCodemapLength, 0);
  std::memcpy(h.data(), "DBRAWOPL", 8);
  put16(&h[0x08], 2);
  h[0x14] = chip == OplChip::Ymf262 ? kHardwareOpl3 : kHardwareOpl2;
  h[0x17] = kShortDelayCode;
  h[0x18] = kLongDelayCode;
  h[0x19] = uint8_t(kCodemapLength);
  std::copy(codemap().begin(), codemap().end(), h.begin() + kFixedHeaderBytes);
  file_.write(h.data(), h.size());
  return true;
}

void DroWriter::pair(uint8_t code, uint8_t value) {
  const uint8_t bytes[2] = {code, value};
  file_.write(bytes, 2);
  ++pairs_;
}

void DroWriter::delayUntil(uint64_t ms) {
  while (ms > ms_) {
    const uint64_t delay = ms - ms_;
    if (delay <= 256) {
      pair(kShortDelayCode, uint8_t(delay - 1));
      ms_ += delay;
    } else {
      // Both delay values are stored less one. For 1000 ms, 3 blocks (value 2) cover 768, and the
      // next pass writes the remaining 232 as a short delay of value 231.
      const uint64_t blocks = std::min<uint64_t>(delay / 256, 256);
      pair(kLongDelayCode, uint8_t(blocks - 1));
      ms_ += blocks * 256;
    }
  }
}

void DroWriter::onCardEvent(const CardEvent& event) {
  if (!file_.isOpen() || event.device != CardDevice::Fm) return;
  const uint8_t code = codeOf(event.reg);
  // Returning before the delay loses no time, since the next write's delay is counted from ms_.
  if (code == 0xFF) return;
  delayUntil(event.time_us / 1000);
  pair(code, event.value);
}

bool DroWriter::close(uint64_t end_us, std::string& error) {
  if (!file_.isOpen()) return true;
  delayUntil(end_us / 1000);
  uint8_t counts[8];
  // pairs_ includes the delay pairs; both totals stop at the 32-bit maximum instead of wrapping.
  put32(counts, uint32_t(std::min<uint64_t>(pairs_, 0xFFFFFFFFu)));
  put32(counts + 4, uint32_t(std::min<uint64_t>(ms_, 0xFFFFFFFFu)));
  file_.writeAt(0x0C, counts, sizeof counts);
  return file_.commit(error);
}

}  // namespace vorsel
