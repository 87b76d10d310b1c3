// SPDX-License-Identifier: LGPL-2.1-or-later
// A song back to a score. The score is "exact": every entry as stored, so
// that compiling it gives the same entries whatever wrote the file.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "playback/note_table.h"
#include "tools/compose/score_model.h"
#include "song/song_file.h"

namespace vorsel::compose {

namespace {

// Tries 3 to 9 significant digits and takes the shortest text that reads back to the same float; 9
// are enough for any finite one. 1.1f gives "1.1" at once.
std::string versionText(float v) {
  char text[32];
  if (std::isfinite(v)) {
    for (int digits = 3; digits <= 9; ++digits) {
      std::snprintf(text, sizeof text, "%.*g", digits, double(v));
      float back = std::strtof(text, nullptr);
      // Compares bits, not values, so that -0 keeps its sign.
      if (std::memcmp(&back, &v, sizeof v) == 0) return text;
    }
  }
  // Infinities and NaNs are written as their bits, infinity as "=0x7F800000".
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  std::snprintf(text, sizeof text, "=0x%08X", bits);
  return text;
}

std::string value(int16_t v) {
  char text[16];
  if (v >= 0 && v <= 255)
    std::snprintf(text, sizeof text, "0x%02X", unsigned(v));
  else
    std::snprintf(text, sizeof text, "%d", int(v));
  return text;
}

// Names the first built-in patch that matches, or else lists the eight values, carrier before
// modulator.
std::string instrumentText(const Instrument& i) {
  const int16_t v[8] = {i.carrierCharacter, i.carrierLevel, i.carrierAttackDecay, i.carrierSustainRelease,
                        i.modulatorCharacter, i.modulatorLevel, i.modulatorAttackDecay, i.modulatorSustainRelease};
  // A built-in patch, perhaps made softer.
  for (const Patch& p : patchLibrary()) {
    const Instrument& q = p.instrument;
    const bool additive = p.connection >= 0 && (p.connection & 1);
    // How much higher the carrier level is than the patch's. An additive patch must have its
    // modulator raised by the same amount; in the others the modulator level must be equal.
    const int soft = i.carrierLevel - q.carrierLevel;
    const bool same = i.carrierCharacter == q.carrierCharacter && i.carrierAttackDecay == q.carrierAttackDecay &&
                      i.carrierSustainRelease == q.carrierSustainRelease &&
                      i.modulatorCharacter == q.modulatorCharacter &&
                      i.modulatorAttackDecay == q.modulatorAttackDecay &&
                      i.modulatorSustainRelease == q.modulatorSustainRelease &&
                      i.modulatorLevel == q.modulatorLevel + (additive ? soft : 0);
    // The level is the low six bits, and softening must not carry into the two above: 10 with soft
    // 5 is 15 and passes, 60 with soft 5 would be 65 and does not.
    if (same && soft >= 0 && (q.carrierLevel & 0x3F) + soft <= 63 &&
        (!additive || (q.modulatorLevel & 0x3F) + soft <= 63))
      return soft == 0 ? p.name : std::string(p.name) + " soft " + std::to_string(soft);
  }
  std::string out;
  for (int k = 0; k < 8; ++k) out += (k ? " " : "") + value(v[k]);
  return out;
}

bool isCommand(int16_t v) {
  return v == kCodeFeedback || v == kCodeWaveform || v == kCodeLength || v == kCodeOctave || v == kCodeRest;
}

struct Item {
  std::string text;
  int entries;
  bool empty;
};

// Walks one channel's entries, taking a code together with its operand, so a zero operand is not
// mistaken for an empty entry. block follows the octave commands because a note's name depends on
// it.
std::vector<Item> channelItems(const std::vector<int16_t>& column) {
  std::vector<Item> items;
  int block = 4;  // as a load leaves every channel
  for (size_t k = 0; k < column.size();) {
    const int16_t v = column[k];
    // A command code in the last row has no operand and falls through to the branches below.
    if (isCommand(v) && k + 1 < column.size()) {
      const int16_t operand = column[k + 1];
      std::string text;
      switch (v) {
        case kCodeFeedback: text = "fb " + std::to_string(operand - kOperandBias); break;
        case kCodeWaveform: text = "wave " + std::to_string(operand - kOperandBias); break;
        case kCodeLength: text = "len " + std::to_string(operand); break;
        case kCodeOctave:
          text = "block " + std::to_string(operand);
          block = operand;
          break;
        default:
          // A score's rest cannot be negative: such a rest is written as its entries.
          text = operand >= 0 ? "r:" + std::to_string(operand) : "raw 255 raw " + std::to_string(operand);
          break;
      }
      items.push_back({text, 2, false});
      k += 2;
    } else if (findNote(v)) {
      items.push_back({noteName(v, block), 1, false});
      ++k;
    } else if (v == kCodeEndOfSong) {
      items.push_back({"end", 1, false});
      ++k;
    } else if (v == 0) {
      // A run of zeros becomes one item marked empty, which the loop at the end drops if nothing
      // follows it.
      size_t run = 1;
      while (k + run < column.size() && column[k + run] == 0) ++run;
      items.push_back({run == 1 ? "_" : "_*" + std::to_string(run), int(run), true});
      k += run;
    } else {
      items.push_back({"raw " + std::to_string(v), 1, false});
      ++k;
    }
  }
  while (!items.empty() && items.back().empty) items.pop_back();
  return items;
}

}  // namespace

// Splits the stored entries into channels, turns each into items, then writes the header lines and
// the items. Differences that the score cannot reproduce become comments in the text.
DecompileResult decompileSong(const std::vector<uint8_t>& image, const std::string& file_name) {
  SongFile f;
  switch (parseSongFile(image, f)) {
    case 0: break;
    case kLoadMissing: return {std::nullopt, file_name + ": too short to be a song"};
    case kLoadBadMagic: return {std::nullopt, file_name + ": not a song (it does not begin with \"Vorsel\")"};
    case kLoadTooNew: return {std::nullopt, file_name + ": a song version newer than 1.11"};
    case kLoadTruncated: return {std::nullopt, file_name + ": the file ends before its note data"};
    default:
      return {std::nullopt, file_name + ": the channel count or notes per channel are outside what the player loads"};
  }
  const int C = f.channelCount, N = f.notesPerChannel;
  // Rounds up, so an odd last byte counts as an entry whose high byte is 0: 5 bytes make 3
  // entries.
  const size_t stored = (f.noteBytes.size() + 1) / 2;
  auto entry = [&](size_t i) {
    const uint8_t low = f.noteBytes[2 * i];
    const uint8_t high = 2 * i + 1 < f.noteBytes.size() ? f.noteBytes[2 * i + 1] : 0;
    return int16_t(low | high << 8);
  };

  std::vector<std::vector<Item>> channels;
  size_t data_rows = 0;
  for (int c = 0; c < C; ++c) {
    std::vector<int16_t> column;
    // Entries are stored row by row, one for each channel, so with 3 channels the first has
    // entries 0, 3, 6 and so on.
    for (size_t i = size_t(c); i < stored; i += size_t(C)) column.push_back(entry(i));
    channels.push_back(channelItems(column));
    size_t rows = 0;
    for (const Item& it : channels.back()) rows += size_t(it.entries);
    data_rows = std::max(data_rows, rows);
  }

  // Empty rows stored after the last entry ("_" items of the score that
  // wrote it) are kept on channel 1, so that the score stores as many rows.
  const size_t stored_rows = (stored + size_t(C) - 1) / size_t(C);
  // Rows up to N are written in any case, so only rows beyond both N and the longest channel need
  // an item to keep them.
  if (stored_rows > std::max(size_t(N), data_rows)) {
    size_t rows = 0;
    for (const Item& it : channels[0]) rows += size_t(it.entries);
    // Counted from channel 1's own length, not from the longest: with 12 rows stored and 5 on
    // channel 1, "_*7" is added. It is at least 1, since no channel is longer than data_rows.
    const size_t missing = stored_rows - rows;
    channels[0].push_back({missing == 1 ? "_" : "_*" + std::to_string(missing), int(missing), true});
    data_rows = stored_rows;
  }

  std::string out = "# " + file_name + ", decompiled by vorsel-compose: every entry as the file stores it.\n";
  const size_t rows_written = std::max(size_t(N), data_rows);
  // Whole rows, but no more than (C + 1) * N entries. With 4 channels and N of 100, 100 rows give
  // 400 entries or 800 bytes, while 150 rows are cut from 600 entries to 500, or 1000 bytes.
  const size_t compiled_bytes = 2 * std::min(rows_written * size_t(C), size_t(C + 1) * size_t(N));
  if (f.noteBytes.size() != compiled_bytes)
    out += "# The file stores " + std::to_string(f.noteBytes.size()) + " bytes of note data; compiled, this score "
           "stores " + std::to_string(compiled_bytes) + " (whole rows). The player reads the same entries.\n";
  if (image.back() != 0)
    out += "# The file's last byte, which the player never reads, is " + value(image.back()) +
           "; a compiled file ends with 0.\n";
  out += "vorsel " + versionText(f.version) + "\nchannels " + std::to_string(C) + "\nexact\n";
  // Written only when the file's row count differs from the longest channel's.
  if (data_rows != size_t(N)) out += "rows " + std::to_string(N) + "\n";
  for (int c = 0; c < C; ++c)
    out += "instrument " + std::to_string(c + 1) + " " + instrumentText(f.instruments[size_t(c)]) + "\n";
  for (int c = 0; c < C; ++c)
    if (f.enabled[size_t(c)] != 1)
      out += "enabled " + std::to_string(c + 1) + " " + std::to_string(f.enabled[size_t(c)]) + "\n";

  constexpr int kItemsPerLine = 12;
  for (int c = 0; c < C; ++c) {
    const std::vector<Item>& items = channels[size_t(c)];
    if (items.empty()) continue;
    out += "\n";
    int on_line = 0;
    for (const Item& it : items) {
      if (on_line == 0) out += std::to_string(c + 1) + ":";
      out += " " + it.text;
      // A line ends after 12 items or after an "end"; the next item then starts a new one with the
      // channel's prefix.
      if (++on_line == kItemsPerLine || it.text == "end") {
        out += "\n";
        on_line = 0;
      }
    }
    if (on_line) out += "\n";
  }
  return {out, ""};
}

}  // namespace vorsel::compose
