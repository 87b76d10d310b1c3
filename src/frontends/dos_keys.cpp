// SPDX-License-Identifier: LGPL-2.1-or-later
#include "frontends/dos_keys.h"

#include "machine/cp437.h"

namespace vorsel {
namespace {

// The next code point of UTF-8 text; malformed bytes give U+FFFD.
char32_t nextCodePoint(const unsigned char*& p) {
  const unsigned char lead = *p++;
  // The lead byte's top bits give the number of continuation bytes: 0xC3 >> 5 is 6, so one
  // follows. A stray continuation byte, or a lead from 0xF8 up, gives -1.
  int extra = lead < 0x80 ? 0 : (lead >> 5) == 6 ? 1 : (lead >> 4) == 14 ? 2 : (lead >> 3) == 30 ? 3 : -1;
  if (extra < 0) return 0xFFFD;
  // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for one, two or three further
  // bytes.
  char32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
  for (; extra > 0; --extra) {
    // The byte that breaks a sequence is not consumed, so it starts the next code point, and a
    // text cut short cannot carry p past its terminating zero.
    if ((*p & 0xC0) != 0x80) return 0xFFFD;
    // Six more bits per byte: C3 A9 gives 3 << 6 | 0x29, which is 0xE9.
    code = code << 6 | (*p++ & 0x3F);
  }
  return code;
}

// 0 for a code point that code page 437 lacks, or that stands where the
// keyboard's control codes are.
uint8_t cp437Of(char32_t code) {
  const uint8_t c = cp437FromUnicode(code);
  return c >= 0x20 && c != 0x7F ? c : 0;
}

}  // namespace

int dosCodesOf(DosKey key, uint8_t out[2]) {
  auto one = [&](uint8_t code) { return out[0] = code, 1; };
  auto extended = [&](uint8_t scan) { return out[0] = 0, out[1] = scan, 2; };
  switch (key) {
    case DosKey::Enter: return one(13);
    case DosKey::Tab: return one(9);
    case DosKey::Escape: return one(27);
    case DosKey::Backspace: return one(8);
    case DosKey::Up: return extended('H');
    case DosKey::Down: return extended('P');
    case DosKey::Left: return extended('K');
    case DosKey::Right: return extended('M');
    case DosKey::Home: return extended('G');
    case DosKey::End: return extended('O');
    case DosKey::PageUp: return extended('I');
    case DosKey::PageDown: return extended('Q');
    case DosKey::Insert: return extended('R');
    case DosKey::Delete: return extended('S');
    default: break;
  }
  // Relies on F1 to F10 being consecutive and the only keys without a case above: F3 is ';' + 2,
  // which is '='.
  return extended(uint8_t(';' + (int(key) - int(DosKey::F1))));
}

uint8_t ctrlCodeOf(char letter) {
  if (letter >= 'a' && letter <= 'z') return uint8_t(letter - 'a' + 1);
  if (letter >= 'A' && letter <= 'Z') return uint8_t(letter - 'A' + 1);
  return 0;
}

std::string dosCodesForText(const char* utf8) {
  std::string codes;
  // Each call consumes at least one byte, so the loop ends. Codes of 0 are skipped, so the result
  // never holds the zero that marks an extended key.
  for (auto p = reinterpret_cast<const unsigned char*>(utf8); *p;)
    if (const uint8_t code = cp437Of(nextCodePoint(p))) codes += char(code);
  return codes;
}

}  // namespace vorsel
