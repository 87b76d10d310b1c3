// SPDX-License-Identifier: LGPL-2.1-or-later
#include "frontends/sdl/window_input.h"

#include "frontends/sdl/key_codes.h"
#include "machine/virtual_pc.h"

namespace vorsel {

// Pointer moves go straight to the pc's mouse; button changes go through buttons_, which works on
// that same mouse and may put them off.
WindowInput::WindowInput(VirtualPc& pc) : pc_(pc), buttons_(pc.mouse()) {}

bool WindowInput::apply(const SDL_Event& event, const ScreenArea& area, Requests& requests) {
  int x = 0, y = 0;
  switch (event.type) {
    case SDL_MOUSEMOTION:
      // Asked before anything moves: a refused motion changes nothing, and the caller keeps it to
      // offer again in a later pass.
      if (!buttons_.mayMove(now_us_)) return false;
      windowToScreen(area, event.motion.x, event.motion.y, x, y);
      pc_.mouse().moveTo(x, y);
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      return applyButton(event.button, area);
    case SDL_KEYDOWN:
      applyKey(event.key, requests);
      return true;
    case SDL_TEXTINPUT:
      // char may be signed: the cast keeps a code such as 0x84 at 132 instead of -124.
      for (char code : dosCodesForText(event.text.text)) pc_.pushKey(uint8_t(code));
      return true;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: requests.close = true; break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          // The release of a button still held may go to another window, which would leave it down
          // for the program.
          buttons_.releaseAll();
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN: requests.redraw = true; break;
        default: break;
      }
      return true;
    case SDL_QUIT:
      requests.close = true;
      return true;
    case SDL_DROPFILE:
      // Copied, since the caller frees the name after this call; a later drop in the same batch
      // replaces it.
      if (event.drop.file) requests.dropped_file = event.drop.file;
      return true;
    default:
      return true;
  }
}

bool WindowInput::applyButton(const SDL_MouseButtonEvent& event, const ScreenArea& area) {
  // Other buttons count as applied: false would hold the event and block those behind it.
  if (event.button != SDL_BUTTON_LEFT && event.button != SDL_BUTTON_RIGHT) return true;
  int x = 0, y = 0;
  windowToScreen(area, event.x, event.y, x, y);
  return buttons_.change(event.button == SDL_BUTTON_LEFT ? MouseButtons::Left : MouseButtons::Right,
                         event.type == SDL_MOUSEBUTTONDOWN, x, y, now_us_);
}

void WindowInput::applyKey(const SDL_KeyboardEvent& event, Requests& requests) {
  const SDL_Keycode key = event.keysym.sym;
  if ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && (event.keysym.mod & KMOD_ALT)) {
    // A repeat is swallowed too, so holding the keys toggles once and no Enter reaches the
    // program.
    if (!event.repeat) requests.toggle_fullscreen = true;
    return;
  }
  // F12 and F11 switch the machine (frontends/machine_switch.h).
  if (key == SDLK_F12 || key == SDLK_F11) {
    if (!event.repeat) (key == SDLK_F12 ? requests.next_opl_core : requests.next_card_model) = true;
    return;
  }
  uint8_t codes[2];
  const int count = dosCodesForKey(key, event.keysym.mod, codes);
  // In order; a count of 0 pushes nothing.
  for (int i = 0; i < count; ++i) pc_.pushKey(codes[i]);
}

}  // namespace vorsel
