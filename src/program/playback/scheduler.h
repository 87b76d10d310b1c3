// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The cooperative note scheduler: no timer and no thread. While Playing is
// -1 every loop that can run for a while calls one of the ticks on each pass,
// and each tick advances every channel as far as the clock allows.
#include <cstdint>

namespace vorsel {

struct Program;

constexpr float kScrollStep = 0.1f, kScrollLimit = 630.0f, kScrollStart = 50.0f;

enum class TickVariant { Sound, Staff, Vu };

void stepChannels(Program& p, TickVariant variant);
void soundTick(Program& p);
void staffTick(Program& p);
void vuTick(Program& p);

}  // namespace vorsel
