// SPDX-License-Identifier: LGPL-2.1-or-later
#include "captures/png_writer.h"

#include <csetjmp>
#include <cstdio>
#include <vector>

#include "captures/output_file.h"
#include "captures/png_library.h"

namespace vorsel {

namespace {

// Turns a VGA image into a palette PNG. writeScreenPng picks the pixels and palette for the
// current mode, writeIndexedPng checks the size, scales the palette and opens the output, and
// encode drives libpng, which hands its bytes back through writeBytes into the same OutputFile.
// The file takes its name only at the commit, after encode has succeeded.
void writeBytes(png_structp png, png_bytep bytes, png_size_t count) {
  static_cast<OutputFile*>(png::png_get_io_ptr(png))->write(bytes, count);
}

// Passed in place of null, for which libpng would install its own flush that treats the io pointer
// as a FILE.
void flushNothing(png_structp) {}

// libpng reports errors by longjmp, which must not cross C++ objects with
// destructors, so this part holds only plain data.
bool encode(OutputFile* file, int width, int height, const uint8_t* pixels, const png_color* palette,
            char* message, size_t message_size) {
  png_structp png = png::png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) {
    std::snprintf(message, message_size, "%s", *png::failure() ? png::failure() : "out of memory");
    return false;
  }
  png_infop info = png::png_create_info_struct(png);
  // png_jmpbuf(png), through the loaded library.
  if (!info || setjmp(*png::png_set_longjmp_fn(png, longjmp, sizeof(jmp_buf)))) {
    // Reached when info is null or by longjmp from a later libpng call; png and info are not
    // changed after setjmp, so both still hold what must be freed.
    png::png_destroy_write_struct(&png, &info);
    std::snprintf(message, message_size, "PNG encoding failed");
    return false;
  }
  png::png_set_write_fn(png, file, writeBytes, flushNothing);
  png::png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_PALETTE,
                    PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png::png_set_PLTE(png, info, palette, 16);
  png::png_write_info(png, info);
  // One byte per pixel, so a row is width bytes; size_t keeps the offset from overflowing int.
  for (int y = 0; y < height; ++y) png::png_write_row(png, pixels + size_t(y) * width);
  png::png_write_end(png, nullptr);
  png::png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool writeIndexedPng(const std::string& path, int width, int height, const uint8_t* pixels,
                     const std::array<Vga::Rgb6, 16>& palette, std::string& error) {
  if (width <= 0 || height <= 0) {
    error = path + ": empty image";
    return false;
  }
  png_color colours[16];
  // For example, a DAC level of 32 becomes (8160 + 31) / 63 = 130, and 63 becomes 255.
  for (int i = 0; i < 16; ++i)
    colours[i] = {dacTo8Bit(palette[i].red), dacTo8Bit(palette[i].green), dacTo8Bit(palette[i].blue)};

  OutputFile file;
  if (!file.create(path, error)) return false;
  char message[128] = {};
  if (!encode(&file, width, height, pixels, colours, message, sizeof message)) {
    error = path + ": " + message;
    return false;  // the new file goes with `file`; the name keeps what it held
  }
  return file.commit(error);
}

bool writeScreenPng(const std::string& path, const Vga& vga, std::string& error) {
  if (vga.mode() == Vga::Mode::Graphics)
    return writeIndexedPng(path, Vga::kWidth, Vga::kHeight, vga.pixels(), vga.dac(), error);
  std::vector<uint8_t> image;
  vga.renderText(image);
  return writeIndexedPng(path, Vga::kWidth, Vga::kTextPixelHeight, image.data(), Vga::standardPalette(),
                         error);
}

}  // namespace vorsel
