// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The browser's keys as DOS codes (frontends/dos_keys.h): a KeyboardEvent's
// key name ("Enter", "ArrowUp", "F3", "a", "é") with Ctrl held or not.
#include <cstdint>

namespace vorsel {

// The codes (out holds up to 2); returns how many, 0 for a key the program
// has no code for ("Shift", "F12", a character outside code page 437).
int dosCodesForDomKey(const char* key, bool ctrl, uint8_t out[2]);

}  // namespace vorsel
