// SPDX-License-Identifier: LGPL-2.1-or-later
#include "playback/transport.h"

#include "state/program.h"
#include "fm/fm_chip.h"
#include "playback/scheduler.h"
#include "views/staff_view.h"
#include "views/vu_view.h"

namespace vorsel {

namespace {

constexpr float kTempoStep = 0.2f, kFastestStepFrom = 0.4f, kSlowestStepFrom = 4.0f;

// A rest that is running when the speed changes is rescaled at once. The
// remaining time is multiplied by the new factor itself, also when a limit
// kept the factor as it was, as the original does.
void rescaleRunningRest(Program& p, ChannelState& ch) {
  if (ch.restPending != -1) return;
  const float now = p.pc.clockSeconds();
  ch.endTime = now + (ch.endTime - now) * ch.tempoFactor;
}

}  // namespace

// Leaves enabled, octave, waveform, muted and endTime as they are, and
// writes no FM register but the key-offs: the instruments, waveforms and
// feedback stay as the song last set them.
void rewindSong(Program& p) {
  silenceAllChannels(p);
  for (int c = 1; c <= p.song.channelCount(); ++c) {
    ChannelState& ch = p.song.channels[size_t(c)];
    ch.phase = kPhaseReading;
    ch.waitOver = 0;
    ch.position = 1;
    ch.tempoFactor = 1.0f;
    ch.noteLength = kRewindNoteLength;
    ch.restPending = 0;
  }
  if (p.ViewMode == kViewStaff) {
    drawStaff(p);
    p.ScrollX = kScrollStart;
    waitForRelease(p);
  }
}

void playSong(Program& p) {
  if (p.song.channels[1].enabled == 1) p.Playing = -1;
}

void stopSong(Program& p) {
  // In the VU view the song plays on until the button is released.
  if (p.ViewMode == kViewVuMeters) {
    drawChannelControls(p);
    waitForRelease(p);
  }
  p.Playing = 0;
  rewindSong(p);
}

void fasterSong(Program& p) {
  for (int c = 1; c <= p.song.channelCount(); ++c) {
    ChannelState& ch = p.song.channels[size_t(c)];
    // 0.2 is below 0.4, so faster stops there.
    if (ch.tempoFactor >= kFastestStepFrom) ch.tempoFactor += -kTempoStep;
    rescaleRunningRest(p, ch);
  }
  waitForRelease(p);
}

void slowerSong(Program& p) {
  for (int c = 1; c <= p.song.channelCount(); ++c) {
    ChannelState& ch = p.song.channels[size_t(c)];
    // Fifteen steps from 1.0 accumulate to 4.0000005, above 4.0: slower
    // stops there.
    if (ch.tempoFactor <= kSlowestStepFrom) ch.tempoFactor += kTempoStep;
    rescaleRunningRest(p, ch);
  }
  waitForRelease(p);
}

}  // namespace vorsel
