// SPDX-License-Identifier: LGPL-2.1-or-later
#include "captures/text_dump.h"

#include <cstdio>
#include <vector>

#include "captures/output_file.h"

namespace vorsel {

// Reads the VGA text cells and turns them into text, for a file or for stderr. textDump makes two
// passes over the screen, characters first and attributes second, and writeTextDump puts that
// string into an OutputFile and commits it. reportTextScreen reads the cells itself, since it
// trims each row.
std::string textDump(const Vga& vga) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (int row = 0; row < Vga::kTextRows; ++row) {
    for (int column = 0; column < Vga::kTextColumns; ++column)
      appendUtf8(out, cp437ToUnicode(vga.textCell(row, column).character));
    out += '\n';
  }
  out += '\n';
  for (int row = 0; row < Vga::kTextRows; ++row) {
    for (int column = 0; column < Vga::kTextColumns; ++column) {
      const uint8_t attribute = vga.textCell(row, column).attribute;
      // Attribute 0x1F gives "1" here, then "F".
      out += kHex[attribute >> 4];
      out += kHex[attribute & 15];
    }
    out += '\n';
  }
  return out;
}

bool writeTextDump(const std::string& path, const Vga& vga, std::string& error) {
  OutputFile file;
  if (!file.create(path, error)) return false;
  file.write(textDump(vga));
  return file.commit(error);
}

void reportTextScreen(const Vga& vga) {
  std::vector<std::string> rows;
  for (int r = 0; r < Vga::kTextRows; ++r) {
    std::string row;
    for (int c = 0; c < Vga::kTextColumns; ++c) appendUtf8(row, cp437ToUnicode(vga.textCell(r, c).character));
    while (!row.empty() && row.back() == ' ') row.pop_back();
    // A blank row is kept for now, as text may follow below it; only those at the end go.
    rows.push_back(row);
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  for (const std::string& row : rows) std::fprintf(stderr, "%s\n", row.c_str());
}

}  // namespace vorsel
