// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// SDL's keys as DOS key codes (frontends/dos_keys.h): printable characters
// come from SDL's text input, the other keys from their key presses.
#include <SDL.h>

#include <cstdint>

#include "frontends/dos_keys.h"

namespace vorsel {

// The codes of one key press that gives no text input (out holds up to 2);
// returns how many. Printable keys give 0 here: they come as text.
int dosCodesForKey(SDL_Keycode key, uint16_t modifiers, uint8_t out[2]);

}  // namespace vorsel
