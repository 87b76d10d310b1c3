// SPDX-License-Identifier: LGPL-2.1-or-later
// Screenshots in the web page's build, which has no libpng: the canvas is
// the page's picture, and a script's screenshot says it is not written.
// Stands in for captures/png_writer.cpp there.
#include "captures/png_writer.h"

namespace vorsel {

bool writeIndexedPng(const std::string& path, int, int, const uint8_t*, const std::array<Vga::Rgb6, 16>&,
                     std::string& error) {
  error = path + ": screenshots are not written in the web page";
  return false;
}

bool writeScreenPng(const std::string& path, const Vga&, std::string& error) {
  return writeIndexedPng(path, 0, 0, nullptr, {}, error);
}

}  // namespace vorsel
