// SPDX-License-Identifier: LGPL-2.1-or-later
#include "machine/vterm_library.h"

#include "machine/loaded_library.h"

#include <string>

namespace vorsel::vterm {
namespace {

// Forwards calls to libvterm through one table of function pointers looked up at run time. load()
// fills the table on first use, and library() hands that same table to every forwarder. A failed
// load is kept as text in the table, which failure() exposes. The forwarders test nothing, so a
// caller has to ask failure() before using them.
constexpr const char* kSoname = "libvterm.so.0";

// decltype only reads the declarations in <vterm.h>, so these fields make no link-time reference
// to the library. The leading :: is needed because this namespace declares the same names.
struct Vterm {
  decltype(&::vterm_new) make = nullptr;
  decltype(&::vterm_free) release = nullptr;
  decltype(&::vterm_set_utf8) set_utf8 = nullptr;
  decltype(&::vterm_input_write) input_write = nullptr;
  decltype(&::vterm_output_set_callback) output_set_callback = nullptr;
  decltype(&::vterm_keyboard_unichar) keyboard_unichar = nullptr;
  decltype(&::vterm_keyboard_key) keyboard_key = nullptr;
  decltype(&::vterm_obtain_state) obtain_state = nullptr;
  decltype(&::vterm_state_get_cursorpos) state_get_cursorpos = nullptr;
  decltype(&::vterm_obtain_screen) obtain_screen = nullptr;
  decltype(&::vterm_screen_enable_altscreen) screen_enable_altscreen = nullptr;
  decltype(&::vterm_screen_reset) screen_reset = nullptr;
  decltype(&::vterm_screen_get_cell) screen_get_cell = nullptr;
  decltype(&::vterm_screen_convert_color_to_rgb) screen_convert_color_to_rgb = nullptr;
  std::string failure;  // why it is not there
};

Vterm load() {
  Vterm lib;
  lib.failure = openLibraryGlobally(kSoname);
  if (!lib.failure.empty()) return lib;
  // The && chain stops at the first name not found, and the pointers after it stay null. So
  // failure, not a single pointer, tells whether the table is usable. A further function needs a
  // field, a lookup here and a forwarder below.
  if (!(findFunction(lib.make, "vterm_new") && findFunction(lib.release, "vterm_free") &&
        findFunction(lib.set_utf8, "vterm_set_utf8") && findFunction(lib.input_write, "vterm_input_write") &&
        findFunction(lib.output_set_callback, "vterm_output_set_callback") &&
        findFunction(lib.keyboard_unichar, "vterm_keyboard_unichar") &&
        findFunction(lib.keyboard_key, "vterm_keyboard_key") &&
        findFunction(lib.obtain_state, "vterm_obtain_state") &&
        findFunction(lib.state_get_cursorpos, "vterm_state_get_cursorpos") &&
        findFunction(lib.obtain_screen, "vterm_obtain_screen") &&
        findFunction(lib.screen_enable_altscreen, "vterm_screen_enable_altscreen") &&
        findFunction(lib.screen_reset, "vterm_screen_reset") &&
        findFunction(lib.screen_get_cell, "vterm_screen_get_cell") &&
        findFunction(lib.screen_convert_color_to_rgb, "vterm_screen_convert_color_to_rgb")))
    lib.failure = std::string(kSoname) + " lacks a function this player calls";
  return lib;
}

// The static is initialised once, even with several threads calling, so a failed load is not tried
// again in the same run.
const Vterm& library() {
  static const Vterm lib = load();
  return lib;
}

}  // namespace

// The text belongs to the static table: the pointer stays good between calls and is not the
// caller's to free.
const char* failure() { return library().failure.empty() ? nullptr : library().failure.c_str(); }

VTerm* vterm_new(int rows, int cols) { return library().make(rows, cols); }
void vterm_free(VTerm* vt) { library().release(vt); }
void vterm_set_utf8(VTerm* vt, int is_utf8) { library().set_utf8(vt, is_utf8); }
size_t vterm_input_write(VTerm* vt, const char* bytes, size_t len) { return library().input_write(vt, bytes, len); }
void vterm_output_set_callback(VTerm* vt, VTermOutputCallback* func, void* user) {
  library().output_set_callback(vt, func, user);
}
void vterm_keyboard_unichar(VTerm* vt, uint32_t c, VTermModifier mod) { library().keyboard_unichar(vt, c, mod); }
void vterm_keyboard_key(VTerm* vt, VTermKey key, VTermModifier mod) { library().keyboard_key(vt, key, mod); }
VTermState* vterm_obtain_state(VTerm* vt) { return library().obtain_state(vt); }
void vterm_state_get_cursorpos(const VTermState* state, VTermPos* cursorpos) {
  library().state_get_cursorpos(state, cursorpos);
}
// The screen, like the state above, belongs to its VTerm and goes with vterm_free.
VTermScreen* vterm_obtain_screen(VTerm* vt) { return library().obtain_screen(vt); }
void vterm_screen_enable_altscreen(VTermScreen* screen, int altscreen) {
  library().screen_enable_altscreen(screen, altscreen);
}
void vterm_screen_reset(VTermScreen* screen, int hard) { library().screen_reset(screen, hard); }
int vterm_screen_get_cell(const VTermScreen* screen, VTermPos pos, VTermScreenCell* cell) {
  return library().screen_get_cell(screen, pos, cell);
}
void vterm_screen_convert_color_to_rgb(const VTermScreen* screen, VTermColor* col) {
  library().screen_convert_color_to_rgb(screen, col);
}

}  // namespace vorsel::vterm
