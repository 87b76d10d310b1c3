// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// Keys as DOS key codes, as the keyboard buffer holds them, for every
// frontend with a keyboard: Enter 13, Tab 9, Escape 27, Backspace 8;
// Ctrl+letter 1 to 26; extended keys as 0 followed by their scan-code
// character (Up "H", Down "P", Left "K", Right "M", Home "G", End "O",
// Page Up "I", Page Down "Q", Insert "R", Delete "S", F1 to F10 ";" to "D");
// printable characters as their code page 437 code.
#include <cstdint>
#include <string>

namespace vorsel {

enum class DosKey {
  Enter, Tab, Escape, Backspace,
  Up, Down, Left, Right, Home, End, PageUp, PageDown, Insert, Delete,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10,
};

// The codes of one key (out holds up to 2); returns how many.
int dosCodesOf(DosKey key, uint8_t out[2]);

// Ctrl with a letter (either case): its control code 1 to 26; 0 otherwise.
uint8_t ctrlCodeOf(char letter);

// The codes of typed text (UTF-8): each character that code page 437 has,
// in order; others are dropped.
std::string dosCodesForText(const char* utf8);

}  // namespace vorsel
