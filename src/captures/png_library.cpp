// SPDX-License-Identifier: LGPL-2.1-or-later
#include "captures/png_library.h"

#include "machine/loaded_library.h"

#include <string>

namespace vorsel::png {
namespace {

// Loads libpng at run time and passes the PNG writing calls on to it through a table of pointers.
// library() fills the table on first use and keeps either the working pointers or the reason for
// failure. A caller starts with png_create_write_struct(), whose null result means there is
// nothing to go on with; failure() then tells whether the library itself was the cause.
constexpr const char* kSoname = "libpng16.so.16";

struct Libpng {
  decltype(&::png_create_write_struct) create_write_struct = nullptr;
  decltype(&::png_create_info_struct) create_info_struct = nullptr;
  decltype(&::png_destroy_write_struct) destroy_write_struct = nullptr;
  decltype(&::png_set_longjmp_fn) set_longjmp_fn = nullptr;
  decltype(&::png_set_write_fn) set_write_fn = nullptr;
  decltype(&::png_get_io_ptr) get_io_ptr = nullptr;
  decltype(&::png_set_IHDR) set_IHDR = nullptr;
  decltype(&::png_set_PLTE) set_PLTE = nullptr;
  decltype(&::png_write_info) write_info = nullptr;
  decltype(&::png_write_row) write_row = nullptr;
  decltype(&::png_write_end) write_end = nullptr;
  // Doubles as the state: empty means every pointer below the load was found, so the pointers may
  // be used only then.
  std::string failure;  // why it is not there

  bool loaded() const { return failure.empty(); }
};

Libpng load() {
  Libpng lib;
  lib.failure = openLibraryGlobally(kSoname);
  if (!lib.loaded()) return lib;
  // One missing function makes the whole library count as absent, so no call can later meet a null
  // pointer halfway through an image.
  if (!(findFunction(lib.create_write_struct, "png_create_write_struct") &&
        findFunction(lib.create_info_struct, "png_create_info_struct") &&
        findFunction(lib.destroy_write_struct, "png_destroy_write_struct") &&
        findFunction(lib.set_longjmp_fn, "png_set_longjmp_fn") &&
        findFunction(lib.set_write_fn, "png_set_write_fn") &&
        findFunction(lib.get_io_ptr, "png_get_io_ptr") && findFunction(lib.set_IHDR, "png_set_IHDR") &&
        findFunction(lib.set_PLTE, "png_set_PLTE") && findFunction(lib.write_info, "png_write_info") &&
        findFunction(lib.write_row, "png_write_row") && findFunction(lib.write_end, "png_write_end")))
    lib.failure = std::string(kSoname) + " lacks a function this player calls";
  return lib;
}

const Libpng& library() {
  // Built on the first call from any function here and constant afterwards, so a failed load is
  // remembered, not repeated.
  static const Libpng lib = load();
  return lib;
}

}  // namespace

// Only the first call needs the library there: every other call is given
// what it returned.
png_structp png_create_write_struct(png_const_charp version, png_voidp error_data, png_error_ptr error_fn,
                                    png_error_ptr warning_fn) {
  // Null is also what libpng returns when it cannot create the struct, so one check by the caller
  // covers both cases.
  return library().loaded() ? library().create_write_struct(version, error_data, error_fn, warning_fn) : nullptr;
}

png_infop png_create_info_struct(png_const_structrp png) { return library().create_info_struct(png); }

void png_destroy_write_struct(png_structpp png, png_infopp info) { library().destroy_write_struct(png, info); }

// The returned buffer is the one the caller hands to setjmp. A later libpng error may jump out
// straight through these wrappers, which hold no local objects whose destructors would be skipped.
jmp_buf* png_set_longjmp_fn(png_structrp png, png_longjmp_ptr longjmp_fn, size_t jmp_buf_size) {
  return library().set_longjmp_fn(png, longjmp_fn, jmp_buf_size);
}

void png_set_write_fn(png_structrp png, png_voidp io, png_rw_ptr write_fn, png_flush_ptr flush_fn) {
  library().set_write_fn(png, io, write_fn, flush_fn);
}

// Gives a write callback the io pointer that was handed to png_set_write_fn().
png_voidp png_get_io_ptr(png_const_structrp png) { return library().get_io_ptr(png); }

void png_set_IHDR(png_const_structrp png, png_inforp info, png_uint_32 width, png_uint_32 height, int bit_depth,
                  int colour_type, int interlace, int compression, int filter) {
  library().set_IHDR(png, info, width, height, bit_depth, colour_type, interlace, compression, filter);
}

void png_set_PLTE(png_structrp png, png_inforp info, png_const_colorp palette, int count) {
  library().set_PLTE(png, info, palette, count);
}

// Writes out what png_set_IHDR() and png_set_PLTE() stored in info, so both come before it and the
// rows after it.
void png_write_info(png_structrp png, png_const_inforp info) { library().write_info(png, info); }

void png_write_row(png_structrp png, png_const_bytep row) { library().write_row(png, row); }

void png_write_end(png_structrp png, png_inforp info) { library().write_end(png, info); }

// Empty when the library is usable. The text belongs to the static table, so the pointer stays
// valid after the call and must not be freed.
const char* failure() { return library().failure.c_str(); }

}  // namespace vorsel::png
