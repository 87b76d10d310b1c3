// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// libvterm, loaded when the first terminal screen is made (the DOS Shell
// item) rather than at the start of every run.
//
// The functions the terminal screen calls, under libvterm's own names in
// namespace vorsel::vterm (called as vterm::vterm_new). The first call of
// failure() loads "libvterm.so.0"; each function then goes to the one of
// that name as the process resolves it. Nothing may be called while
// failure() says why the library is not there.
#include <vterm.h>

namespace vorsel::vterm {

// Null when the library is loaded; else why not.
const char* failure();

VTerm* vterm_new(int rows, int cols);
void vterm_free(VTerm* vt);
void vterm_set_utf8(VTerm* vt, int is_utf8);
size_t vterm_input_write(VTerm* vt, const char* bytes, size_t len);
void vterm_output_set_callback(VTerm* vt, VTermOutputCallback* func, void* user);
void vterm_keyboard_unichar(VTerm* vt, uint32_t c, VTermModifier mod);
void vterm_keyboard_key(VTerm* vt, VTermKey key, VTermModifier mod);
VTermState* vterm_obtain_state(VTerm* vt);
void vterm_state_get_cursorpos(const VTermState* state, VTermPos* cursorpos);
VTermScreen* vterm_obtain_screen(VTerm* vt);
void vterm_screen_enable_altscreen(VTermScreen* screen, int altscreen);
void vterm_screen_reset(VTermScreen* screen, int hard);
int vterm_screen_get_cell(const VTermScreen* screen, VTermPos pos, VTermScreenCell* cell);
void vterm_screen_convert_color_to_rgb(const VTermScreen* screen, VTermColor* col);

}  // namespace vorsel::vterm
