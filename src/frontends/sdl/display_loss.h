// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// When the X server goes away (stopped, or the connection broken), Xlib
// calls its I/O error handler and then, by default, ends the process on the
// spot: the audio device is not closed, no log is completed, nothing is
// reported. Here the loss is only noted, and Xlib marks the display dead
// instead of exiting; the window's host sees it at its next pass and closes
// the window as its close button would, so the run ends through the
// program's own exit path.
#include <SDL.h>

#include <optional>

namespace vorsel {

// For the window's display when it is X's; elsewhere nothing.
void watchForDisplayLoss(SDL_Window* window);
// True once the display has gone away.
bool displayLost();
// Asks the display for an answer, which notes a loss not yet seen: false
// when it has gone away.
bool displayAnswers();

// On X, the watched display's requests sent, then a wait of at most
// timeout_ms for its connection to have something to read, without SDL:
// SDL's own wait and pump read the connection some fifteen times a
// wake-up, whether anything came or not. True when something came (SDL's
// pump then takes it), false after the timeout; nothing where the display
// is not X's or has gone away (SDL waits itself then).
std::optional<bool> waitForDisplayInput(int timeout_ms);

}  // namespace vorsel
