// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The size of a window's drawable as the window system has it. Without a
// window manager, SDL takes a full-screen request (or its undoing) as done
// while the X window keeps its size and place, and reports the display's
// size; the X server itself knows better.
#include <SDL.h>

namespace vorsel {

void drawableSize(SDL_Window* window, int& width, int& height);

}  // namespace vorsel
