#pragma once
// Host keys as DOS key codes, as the keyboard buffer holds them: printable
// characters (from SDL's text input) as their code page 437 code; Enter 13,
// Tab 9, Escape 27, Backspace 8; Ctrl+letter 1 to 26; extended keys as 0
// followed by their scan-code character (Up "H", Down "P", Left "K",
// Right "M", Home "G", End "O", Page Up "I", Page Down "Q", Insert "R",
// Delete "S", F1 to F10 ";" to "D").
#include <SDL.h>

#include <cstdint>
#include <string>

namespace vorsel {

// The codes of one key press that gives no text input (out holds up to 2);
// returns how many. Printable keys give 0 here: they come as text.
int dosCodesForKey(SDL_Keycode key, uint16_t modifiers, uint8_t out[2]);

// The codes of typed text (UTF-8): each character that code page 437 has,
// in order; others are dropped.
std::string dosCodesForText(const char* utf8);

}  // namespace vorsel
