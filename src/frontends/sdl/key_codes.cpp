#include "frontends/sdl/key_codes.h"

#include "machine/cp437.h"

namespace vorsel {
namespace {

uint8_t extendedScanCode(SDL_Keycode key) {
  switch (key) {
    case SDLK_UP: return 'H';
    case SDLK_DOWN: return 'P';
    case SDLK_LEFT: return 'K';
    case SDLK_RIGHT: return 'M';
    case SDLK_HOME: return 'G';
    case SDLK_END: return 'O';
    case SDLK_PAGEUP: return 'I';
    case SDLK_PAGEDOWN: return 'Q';
    case SDLK_INSERT: return 'R';
    case SDLK_DELETE: return 'S';
    default: break;
  }
  if (key >= SDLK_F1 && key <= SDLK_F10) return uint8_t(';' + (key - SDLK_F1));
  return 0;
}

// The next code point of UTF-8 text; malformed bytes give U+FFFD.
char32_t nextCodePoint(const unsigned char*& p) {
  const unsigned char lead = *p++;
  int extra = lead < 0x80 ? 0 : (lead >> 5) == 6 ? 1 : (lead >> 4) == 14 ? 2 : (lead >> 3) == 30 ? 3 : -1;
  if (extra < 0) return 0xFFFD;
  char32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
  for (; extra > 0; --extra) {
    if ((*p & 0xC0) != 0x80) return 0xFFFD;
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

int dosCodesForKey(SDL_Keycode key, uint16_t modifiers, uint8_t out[2]) {
  switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: out[0] = 13; return 1;
    case SDLK_TAB: out[0] = 9; return 1;
    case SDLK_ESCAPE: out[0] = 27; return 1;
    case SDLK_BACKSPACE: out[0] = 8; return 1;
    default: break;
  }
  if ((modifiers & KMOD_CTRL) && key >= SDLK_a && key <= SDLK_z) {
    out[0] = uint8_t(key - SDLK_a + 1);
    return 1;
  }
  if (const uint8_t scan = extendedScanCode(key)) {
    out[0] = 0, out[1] = scan;
    return 2;
  }
  return 0;
}

std::string dosCodesForText(const char* utf8) {
  std::string codes;
  for (auto p = reinterpret_cast<const unsigned char*>(utf8); *p;)
    if (const uint8_t code = cp437Of(nextCodePoint(p))) codes += char(code);
  return codes;
}

}  // namespace vorsel
