// SPDX-License-Identifier: LGPL-2.1-or-later
#include "frontends/sdl/key_codes.h"

#include <optional>

namespace vorsel {
namespace {

// Turns an SDL key press into DOS codes. dosKeyOf first names the key, if it is one of the listed
// ones or F1 to F10, and dosCodesForKey then chooses between that key's codes and a Ctrl+letter
// code. A key that fits neither gives a count of 0 and leaves out untouched.
std::optional<DosKey> dosKeyOf(SDL_Keycode key) {
  switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return DosKey::Enter;
    case SDLK_TAB: return DosKey::Tab;
    case SDLK_ESCAPE: return DosKey::Escape;
    case SDLK_BACKSPACE: return DosKey::Backspace;
    case SDLK_UP: return DosKey::Up;
    case SDLK_DOWN: return DosKey::Down;
    case SDLK_LEFT: return DosKey::Left;
    case SDLK_RIGHT: return DosKey::Right;
    case SDLK_HOME: return DosKey::Home;
    case SDLK_END: return DosKey::End;
    case SDLK_PAGEUP: return DosKey::PageUp;
    case SDLK_PAGEDOWN: return DosKey::PageDown;
    case SDLK_INSERT: return DosKey::Insert;
    case SDLK_DELETE: return DosKey::Delete;
    default: break;
  }
  // Needs F1 to F10 consecutive in both enumerations: SDLK_F3 is 2 past SDLK_F1 and gives the
  // DosKey 2 past F1.
  if (key >= SDLK_F1 && key <= SDLK_F10) return DosKey(int(DosKey::F1) + (key - SDLK_F1));
  return std::nullopt;
}

}  // namespace

int dosCodesForKey(SDL_Keycode key, uint16_t modifiers, uint8_t out[2]) {
  const std::optional<DosKey> dos_key = dosKeyOf(key);
  // Enter, Tab, Escape and Backspace keep their codes with Ctrl held.
  if (dos_key && *dos_key <= DosKey::Backspace) return dosCodesOf(*dos_key, out);
  // SDL's letter keycodes are the lowercase ASCII values even with Shift held, so this range
  // covers both cases.
  if ((modifiers & KMOD_CTRL) && key >= SDLK_a && key <= SDLK_z) {
    out[0] = ctrlCodeOf(char(key));
    return 1;
  }
  return dos_key ? dosCodesOf(*dos_key, out) : 0;
}

}  // namespace vorsel
