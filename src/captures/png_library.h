// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// libpng (and zlib with it), loaded at the first screenshot rather than at
// the start of every run: most runs write none.
//
// The functions the PNG writer calls, under libpng's own names in namespace
// vorsel::png (called as png::png_write_row). The first call loads
// "libpng16.so.16"; without it png_create_write_struct returns null and
// png::failure() says why.
#include <png.h>

namespace vorsel::png {

png_structp png_create_write_struct(png_const_charp version, png_voidp error_data, png_error_ptr error_fn,
                                    png_error_ptr warning_fn);
png_infop png_create_info_struct(png_const_structrp png);
void png_destroy_write_struct(png_structpp png, png_infopp info);
// What png_jmpbuf(png) stands for: setjmp(*png::png_set_longjmp_fn(png, longjmp, sizeof (jmp_buf))).
jmp_buf* png_set_longjmp_fn(png_structrp png, png_longjmp_ptr longjmp_fn, size_t jmp_buf_size);
void png_set_write_fn(png_structrp png, png_voidp io, png_rw_ptr write_fn, png_flush_ptr flush_fn);
png_voidp png_get_io_ptr(png_const_structrp png);
void png_set_IHDR(png_const_structrp png, png_inforp info, png_uint_32 width, png_uint_32 height, int bit_depth,
                  int colour_type, int interlace, int compression, int filter);
void png_set_PLTE(png_structrp png, png_inforp info, png_const_colorp palette, int count);
void png_write_info(png_structrp png, png_const_inforp info);
void png_write_row(png_structrp png, png_const_bytep row);
void png_write_end(png_structrp png, png_inforp info);
// Empty while the library is there (or not yet asked for).
const char* failure();

}  // namespace vorsel::png
