// SPDX-License-Identifier: LGPL-2.1-or-later
// Converts a Linux console font (PSF1 or PSF2, optionally gzip-compressed) of
// 8x16 glyphs into the C++ table kFont8x16, ordered by code page 437 code.
//
//   psf2cpp <font.psf[.gz]> <out.cpp>
//
// Console fonts are not necessarily in code page 437 order, so each code's
// glyph is picked through the font's Unicode table; a code the table does not
// cover keeps the glyph at its own index.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "machine/cp437.h"

namespace {

constexpr int kGlyphHeight = 16;

struct Font {
  std::vector<std::vector<uint8_t>> glyphs;           // 16 rows each
  std::vector<std::vector<char32_t>> code_points;     // per glyph, may be empty
};

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "psf2cpp: %s\n", message.c_str());
  std::exit(1);
}

std::vector<uint8_t> readStream(FILE* in) {
  std::vector<uint8_t> data;
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) data.insert(data.end(), buffer, buffer + n);
  return data;
}

// The font file's contents; gzip files go through the gzip program, so the
// converter needs no compression library.
std::vector<uint8_t> readFont(const std::string& path) {
  FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) fail("cannot open " + path);
  std::vector<uint8_t> data = readStream(in);
  std::fclose(in);
  if (data.size() < 2 || data[0] != 0x1F || data[1] != 0x8B) return data;

  std::string quoted = "'";
  for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  FILE* pipe = popen(("gzip -dc " + quoted).c_str(), "r");
  if (!pipe) fail("cannot run gzip");
  data = readStream(pipe);
  if (pclose(pipe) != 0) fail("gzip could not decompress " + path);
  return data;
}

uint32_t le32(const std::vector<uint8_t>& d, size_t at) {
  return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | uint32_t(d[at + 3]) << 24;
}

void need(const std::vector<uint8_t>& d, size_t size) {
  if (d.size() < size) fail("font file is truncated");
}

// PSF1: 2-byte magic 36 04, mode (bit 0: 512 glyphs, bit 1: Unicode table),
// glyph height; the table is little-endian UCS-2, FFFE starts a sequence (a
// combined character, which we skip), FFFF ends one glyph's entry.
Font parsePsf1(const std::vector<uint8_t>& d) {
  need(d, 4);
  const int mode = d[2], height = d[3];
  if (height != kGlyphHeight) fail("expected 8x16 glyphs, found height " + std::to_string(height));
  const size_t count = mode & 1 ? 512 : 256;
  need(d, 4 + count * height);
  Font font;
  for (size_t g = 0; g < count; ++g)
    font.glyphs.emplace_back(d.begin() + 4 + g * height, d.begin() + 4 + (g + 1) * height);
  font.code_points.resize(count);
  if (mode & 2) {
    size_t at = 4 + count * height;
    bool in_sequence = false;
    for (size_t g = 0; g < count && at + 1 < d.size(); at += 2) {
      const char32_t u = d[at] | d[at + 1] << 8;
      if (u == 0xFFFF) {
        ++g;
        in_sequence = false;
      } else if (u == 0xFFFE) {
        in_sequence = true;
      } else if (!in_sequence) {
        font.code_points[g].push_back(u);
      }
    }
  }
  return font;
}

// PSF2: 32-byte header (magic 72 B5 4A 86, version, header size, flags bit 0:
// Unicode table, glyph count, bytes per glyph, height, width); the table is
// UTF-8, FE starts a sequence, FF ends one glyph's entry.
Font parsePsf2(const std::vector<uint8_t>& d) {
  need(d, 32);
  const uint32_t header_size = le32(d, 8), flags = le32(d, 12), count = le32(d, 16),
                 glyph_size = le32(d, 20), height = le32(d, 24), width = le32(d, 28);
  if (height != kGlyphHeight || width != 8 || glyph_size != kGlyphHeight)
    fail("expected 8x16 glyphs, found " + std::to_string(width) + "x" + std::to_string(height));
  need(d, header_size + size_t(count) * glyph_size);
  Font font;
  for (size_t g = 0; g < count; ++g) {
    auto first = d.begin() + header_size + g * glyph_size;
    font.glyphs.emplace_back(first, first + glyph_size);
  }
  font.code_points.resize(count);
  if (flags & 1) {
    size_t at = header_size + size_t(count) * glyph_size;
    bool in_sequence = false;
    for (size_t g = 0; g < count && at < d.size();) {
      const uint8_t b = d[at];
      if (b == 0xFF) {
        ++g, ++at;
        in_sequence = false;
        continue;
      }
      if (b == 0xFE) {
        ++at;
        in_sequence = true;
        continue;
      }
      const int length = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
      if (length == 0 || at + length > d.size()) fail("malformed UTF-8 in the Unicode table");
      char32_t u = length == 1 ? b : b & (0x7F >> length);
      for (int i = 1; i < length; ++i) u = u << 6 | (d[at + i] & 0x3F);
      at += length;
      if (!in_sequence) font.code_points[g].push_back(u);
    }
  }
  return font;
}

Font parseFont(const std::vector<uint8_t>& d) {
  if (d.size() >= 2 && d[0] == 0x36 && d[1] == 0x04) return parsePsf1(d);
  if (d.size() >= 4 && d[0] == 0x72 && d[1] == 0xB5 && d[2] == 0x4A && d[3] == 0x86) return parsePsf2(d);
  fail("not a PSF font");
}

// For each code page 437 code, the index of the glyph to use.
std::vector<size_t> glyphOrder(const Font& font) {
  std::map<char32_t, size_t> first_glyph;
  for (size_t g = 0; g < font.code_points.size(); ++g)
    for (char32_t u : font.code_points[g]) first_glyph.emplace(u, g);
  std::vector<size_t> order(256);
  for (size_t code = 0; code < 256; ++code) {
    const char32_t u = vorsel::kCp437ToUnicode[code];
    bool own = false;  // keep the glyph at the code's own index when it fits
    if (code < font.code_points.size())
      for (char32_t v : font.code_points[code]) own = own || v == u;
    auto found = first_glyph.find(u);
    order[code] = own || found == first_glyph.end() ? code : found->second;
    if (order[code] >= font.glyphs.size()) fail("font has fewer than 256 glyphs");
  }
  return order;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: psf2cpp <font.psf[.gz]> <out.cpp>\n");
    return 2;
  }
  const std::string font_path = argv[1];
  const Font font = parseFont(readFont(font_path));
  const std::vector<size_t> order = glyphOrder(font);

  std::string name = font_path.substr(font_path.find_last_of('/') + 1);
  std::string text = "// Generated by psf2cpp from " + name + "; do not edit.\n";
  text += "#include <cstdint>\n\nnamespace vorsel {\n\nextern const uint8_t kFont8x16[256][16];\n";
  text += "const uint8_t kFont8x16[256][16] = {\n";
  for (size_t code = 0; code < 256; ++code) {
    text += "    {";
    for (int row = 0; row < kGlyphHeight; ++row) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X%s", font.glyphs[order[code]][row], row + 1 < kGlyphHeight ? ", " : "");
      text += hex;
    }
    char comment[32];
    std::snprintf(comment, sizeof comment, "},  // %02zX U+%04X\n", code, unsigned(vorsel::kCp437ToUnicode[code]));
    text += comment;
  }
  text += "};\n\n}  // namespace vorsel\n";

  FILE* out = std::fopen(argv[2], "wb");
  if (!out) fail(std::string("cannot create ") + argv[2]);
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  if (std::fclose(out) != 0 || !written) fail(std::string("cannot write ") + argv[2]);
  return 0;
}
