#pragma once
// The VU-meter view: ten channel columns with meters, note names, mute and
// solo indicators, and the FM volume knob.
#include <cstdint>

namespace vorsel {

struct Program;

void drawVuView(Program& p);
void drawChannelControls(Program& p);
void toggleMute(Program& p, int16_t channel);
void toggleSolo(Program& p, int16_t channel);
bool isMuteLit(Program& p, int16_t channel);
bool isSoloLit(Program& p, int16_t channel);
void updateVuMeters(Program& p);
void dragVolume(Program& p);
void trimMeters(Program& p);
void drawVolumeKnob(Program& p);
void drawVolumeFaces(Program& p);

}  // namespace vorsel
