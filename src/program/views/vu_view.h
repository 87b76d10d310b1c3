// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The VU-meter view: ten channel columns with meters, note names, mute and
// solo indicators, and the FM volume knob. Channel ch's column starts at
// x = 56 * ch.
#include <cstdint>

namespace vorsel {

struct Program;

// A meter level that means "a note has just started, the bar is not drawn".
constexpr int16_t kVuNoteStart = 130;
constexpr int16_t kVuNameRow = 20;  // text row of the note names

enum class Indicator { Mute, Solo };

void drawVuView(Program& p);
void drawChannelControls(Program& p);
void drawIndicator(Program& p, int16_t channel, Indicator kind, int16_t colour);
void toggleMute(Program& p, int16_t channel);
void toggleSolo(Program& p, int16_t channel);
bool isMuteLit(Program& p, int16_t channel);
bool isSoloLit(Program& p, int16_t channel);

}  // namespace vorsel
