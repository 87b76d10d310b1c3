// SPDX-License-Identifier: LGPL-2.1-or-later
// The web page's keys: each DOM key name gives the DOS codes the window
// gives for the same key, and characters their code page 437 code.
#include <gtest/gtest.h>

#include <string>

#include "frontends/sdl/key_codes.h"
#include "frontends/web/dom_keys.h"

namespace vorsel {
namespace {

std::string domCodes(const char* key, bool ctrl = false) {
  uint8_t out[2];
  const int n = dosCodesForDomKey(key, ctrl, out);
  return std::string(reinterpret_cast<char*>(out), size_t(n));
}

std::string windowCodes(SDL_Keycode key, uint16_t modifiers = KMOD_NONE) {
  uint8_t out[2];
  const int n = dosCodesForKey(key, modifiers, out);
  return std::string(reinterpret_cast<char*>(out), size_t(n));
}

struct SameKey {
  const char* dom;
  SDL_Keycode sdl;
  bool ctrl;
};

TEST(PageKeys, GivenTheKeysTheWindowKnows_WhenPressedOnThePage_ThenTheyGiveTheWindowsCodes) {
  const SameKey keys[] = {
      {"Enter", SDLK_RETURN, false},   {"Tab", SDLK_TAB, false},        {"Escape", SDLK_ESCAPE, false},
      {"Backspace", SDLK_BACKSPACE, false}, {"ArrowUp", SDLK_UP, false}, {"ArrowDown", SDLK_DOWN, false},
      {"ArrowLeft", SDLK_LEFT, false}, {"ArrowRight", SDLK_RIGHT, false}, {"Home", SDLK_HOME, false},
      {"End", SDLK_END, false},        {"PageUp", SDLK_PAGEUP, false},  {"PageDown", SDLK_PAGEDOWN, false},
      {"Insert", SDLK_INSERT, false},  {"Delete", SDLK_DELETE, false},  {"F1", SDLK_F1, false},
      {"F5", SDLK_F5, false},          {"F10", SDLK_F10, false},        {"Enter", SDLK_RETURN, true},
      {"c", SDLK_c, true},             {"z", SDLK_z, true},             {"F3", SDLK_F3, true},
  };
  for (const SameKey& key : keys) {
    const std::string expected = windowCodes(key.sdl, key.ctrl ? KMOD_LCTRL : KMOD_NONE);
    EXPECT_FALSE(expected.empty()) << key.dom;
    EXPECT_EQ(domCodes(key.dom, key.ctrl), expected) << key.dom << (key.ctrl ? " with Ctrl" : "");
  }
}

TEST(PageKeys, GivenCharactersAndOtherNames_WhenPressed_ThenCharactersGiveTheirCodeAndTheRestNothing) {
  EXPECT_EQ(domCodes("a"), "a");
  EXPECT_EQ(domCodes("Z"), "Z");
  EXPECT_EQ(domCodes(" "), " ");
  EXPECT_EQ(domCodes("\xc3\xa9"), "\x82");  // e acute
  EXPECT_EQ(domCodes("C", true), "\x03");   // Ctrl with Shift held still gives Ctrl+C
  EXPECT_EQ(domCodes("\xe2\x82\xac"), "");  // the euro sign is not in code page 437
  for (const char* none : {"Shift", "Control", "F12", "F11", "Dead", "Unidentified", "", "ab"})
    EXPECT_EQ(domCodes(none), "") << none;
  EXPECT_EQ(domCodes("1", true), "");       // Ctrl with a digit has no code
}

}  // namespace
}  // namespace vorsel
