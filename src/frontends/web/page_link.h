// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The worker's side of the page's shared memory (set up by the page, see
// page/vorsel-page.js): the calls the machine's worker makes into it.
//
//   sleep        blocks the worker (Atomics.wait), never spinning
//   input        records the page queues: pointer, buttons, keys, files
//   frame        the 640x480 RGBA picture the page draws at its own pace
//   audio        the card's time-stamped events for the audio worklet
//   messages     status and I/O log text, posted to the page
#include <cstdint>
#include <string>

#include "machine/audio_sink.h"
#include "machine/sound_cards.h"

namespace vorsel::page {

// One input record as the page writes it (eight 32-bit words).
struct InputRecord {
  enum Kind : int32_t { Move = 1, Button = 2, Key = 3, NextCore = 4, NextCard = 5 };
  int32_t kind;
  int32_t x, y;     // Move, Button: the screen pixel
  int32_t flags;    // Button: bit 0 left, bit 1 right, bit 2 down; Key: bit 0 Ctrl
  char key[16];     // Key: the DOM key name in UTF-8, NUL-padded
};
static_assert(sizeof(InputRecord) == 32);

// The page's monotonic clock, in microseconds since the epoch.
double nowUs();
// Tells the audio worklet where machine time 0 lies on that clock.
void publishClockStart(double start_us);
// Blocks the worker for this long (or until the page wakes it).
void sleepUs(double microseconds);
// Peeks at the oldest queued record; false when none waits.
bool peekInput(InputRecord& record);
void popInput();
// A song file the page added to the C: drive and asks to open, by its host
// path; empty when there is none.
std::string takeHandedSong();
// A frame's changes, between begin and end (the page never shows a frame
// half written): rows first to end - 1 of an ARGB picture (640 wide, height
// rows) go into the shared frame as RGBA, the text screen's 400 rows
// stretched to 480 as the window does.
void beginFrame();
void publishRows(const uint32_t* argb, int height, int first, int end);
void endFrame();
// One card event for the audio worklet: kind 0 FM write, 1 mixer FM volume,
// 2 beep, 3 core switch (value: the core), 4 card switch (value: the model).
void queueAudio(uint64_t time_us, int kind, int reg, int value);
// Messages to the page.
// The program's current song (as it names it, and its file's host path, empty
// when none resolves), the OPL core and the card model (name "sb16", title
// "Sound Blaster 16 (OPL3)"), and whether a song is playing.
void postStatus(const std::string& current_file, const std::string& host_path, const std::string& core,
                const CardSpec& card, bool playing);
// The cores and card models a page may choose, from the machine's tables in
// F12's and F11's order (each by name and by the number the audio worklet
// takes), with the defaults: the page lists no choice of its own.
void postChoices(OplCore default_core, CardModel default_card);
void postIoLog(const std::string& rows);
void postEnded(int exit_status);

}  // namespace vorsel::page
