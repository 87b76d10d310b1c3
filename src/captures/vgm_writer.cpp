// SPDX-License-Identifier: LGPL-2.1-or-later
#include "captures/vgm_writer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "machine/cp437.h"

namespace vorsel {

namespace {

// Records FM register writes as a VGM command stream. open reserves a zeroed header, onCardEvent
// turns an event's time into waits followed by a three-byte write, and close adds the end command
// and the tag, then fills in the header once the sizes are known. sample_ is the shared position:
// waitUntil only moves it forward, so events must come in time order. Names pass through
// decodeName and appendUtf16 on their way into the tag.
void put32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * i));
}

// UTF-8 as typed on a command line; a byte that is not UTF-8 is taken as
// code page 437, as the program would show it.
std::u32string decodeName(const std::string& text) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    const auto b = uint8_t(text[i]);
    // The lead byte gives the number of bytes to follow; -1 marks one that cannot start a
    // sequence, such as 0x81, which then becomes the code page 437 character ü.
    int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    char32_t c = extra == 0 ? b : extra == 1 ? b & 0x1F : extra == 2 ? b & 0x0F : b & 0x07;
    bool ok = extra >= 0 && i + size_t(extra) < text.size() + (extra == 0 ? 1 : 0);
    for (int k = 1; ok && k <= extra; ++k) {
      const auto next = uint8_t(text[i + size_t(k)]);
      ok = (next & 0xC0) == 0x80;
      c = c << 6 | (next & 0x3F);
    }
    // Surrogates are refused because appendUtf16 would write them as unpaired units.
    if (extra > 0 && ok && (c < 0x80 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) ok = false;
    if (!ok) {
      out.push_back(kCp437ToUnicode[b]);
      // Only one byte is used up, so decoding resumes at the very next one.
      ++i;
    } else {
      out.push_back(c);
      i += size_t(extra) + 1;
    }
  }
  return out;
}

void appendUtf16(std::vector<uint8_t>& out, const std::u32string& text) {
  auto unit = [&](uint32_t u) {
    out.push_back(uint8_t(u));
    out.push_back(uint8_t(u >> 8));
  };
  for (char32_t c : text) {
    if (c >= 0x10000) {
      // U+1F600 leaves 0xF600 after the subtraction, split into 0xD83D and 0xDE00.
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      unit(c);
    }
  }
  // An empty field still needs its terminator, as the tag's strings are told apart by position
  // alone.
  unit(0);
}

}  // namespace

bool VgmWriter::open(const std::string& path, OplChip chip, std::string& error) {
  if (!file_.create(path, error)) return false;
  chip_ = chip;
  sample_ = 0;
  loop_offset_ = 0;
  // The header is filled in at the end.
  const std::vector<uint8_t> header(kHeaderBytes, 0);
  put(header.data(), header.size());
  return true;
}

void VgmWriter::put(const uint8_t* bytes, size_t count) { file_.write(bytes, count); }

void VgmWriter::waitUntil(uint64_t sample) {
  while (sample > sample_) {
    // A wait command holds 16 bits, so 70000 samples become 65535 (61 FF FF) and then 4465 (61 71
    // 11).
    const uint64_t wait = std::min<uint64_t>(sample - sample_, 0xFFFF);
    if (wait <= 16) {
      const uint8_t command = uint8_t(0x70 + wait - 1);
      put(&command, 1);
    } else if (wait == 735 || wait == 882) {
      const uint8_t command = wait == 735 ? 0x62 : 0x63;
      put(&command, 1);
    } else {
      const uint8_t command[3] = {0x61, uint8_t(wait), uint8_t(wait >> 8)};
      put(command, 3);
    }
    sample_ += wait;
  }
}

void VgmWriter::onCardEvent(const CardEvent& event) {
  if (!file_.isOpen() || event.device != CardDevice::Fm) return;
  waitUntil(vgmSampleAt(event.time_us));
  const uint8_t command[3] = {chip_ == OplChip::Ymf262 ? uint8_t(0x5E) : uint8_t(0x5A), event.reg, event.value};
  put(command, 3);
}

void VgmWriter::markLoopStart(uint64_t time_us) {
  if (!file_.isOpen()) return;
  waitUntil(vgmSampleAt(time_us));
  // Taken after the waits, so the offset points at the next command. The header already fills 0x80
  // bytes, which leaves 0 free to mean no loop.
  loop_offset_ = file_.size();
  loop_sample_ = sample_;
}

bool VgmWriter::close(uint64_t end_us, const std::string& track_name, bool loop_whole, std::string& error) {
  if (!file_.isOpen()) return true;
  const uint64_t total = vgmSampleAt(end_us);
  waitUntil(total);
  const uint8_t end = 0x66;
  put(&end, 1);

  // GD3: track, track (Japanese), game, game (J), system, system (J),
  // author, author (J), release date, who made the file, notes.
  std::vector<uint8_t> strings;
  const std::u32string fields[11] = {decodeName(track_name), U"", U"", U"", U"Vorsel", U"", U"", U"", U"", U"vorsel", U""};
  for (const std::u32string& field : fields) appendUtf16(strings, field);
  // Noted before the tag is written, since the size grows with each put.
  const uint64_t gd3_at = file_.size();
  uint8_t gd3[12];
  std::memcpy(gd3, "Gd3 ", 4);
  put32(gd3 + 4, 0x100);
  put32(gd3 + 8, uint32_t(strings.size()));
  put(gd3, sizeof gd3);
  put(strings.data(), strings.size());

  uint8_t h[kHeaderBytes] = {};
  std::memcpy(h, "Vgm ", 4);
  put32(h + 0x04, uint32_t(file_.size() - 0x04));
  put32(h + 0x08, kVersion);
  put32(h + 0x14, uint32_t(gd3_at - 0x14));
  put32(h + 0x18, uint32_t(std::min<uint64_t>(sample_, 0xFFFFFFFFu)));
  // A marked loop with no samples in it is left out, so both fields stay 0.
  if (loop_whole && loop_offset_ != 0 && sample_ > loop_sample_) {
    put32(h + 0x1C, uint32_t(loop_offset_ - 0x1C));
    put32(h + 0x20, uint32_t(std::min<uint64_t>(sample_ - loop_sample_, 0xFFFFFFFFu)));
  }
  put32(h + 0x34, kHeaderBytes - 0x34);
  put32(h + (chip_ == OplChip::Ymf262 ? 0x5C : 0x50), chip_ == OplChip::Ymf262 ? kYmf262ClockHz : kYm3812ClockHz);
  file_.writeAt(0, h, sizeof h);
  return file_.commit(error);
}

}  // namespace vorsel
