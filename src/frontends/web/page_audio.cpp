// SPDX-License-Identifier: LGPL-2.1-or-later
#include "frontends/web/page_audio.h"

#include "frontends/web/page_link.h"

namespace vorsel {

// Turns each sink call into one queue entry of a single shape: time stamp, event kind, register
// and value. Only FM writes fill the register, and a beep has no value either; unused places are
// 0.
void PageAudio::writeFm(uint64_t time_us, uint8_t reg, uint8_t value) {
  page::queueAudio(time_us, int(PageAudioEvent::Fm), reg, value);
}

void PageAudio::writeFmVolume(uint64_t time_us, uint8_t value) {
  page::queueAudio(time_us, int(PageAudioEvent::FmVolume), 0, value);
}

void PageAudio::beep(uint64_t time_us) { page::queueAudio(time_us, int(PageAudioEvent::Beep), 0, 0); }

void PageAudio::switchCore(uint64_t time_us, OplCore core) {
  page::queueAudio(time_us, int(PageAudioEvent::Core), 0, int(core));
}

void PageAudio::switchCard(uint64_t time_us, CardModel card) {
  page::queueAudio(time_us, int(PageAudioEvent::Card), 0, int(card));
}

}  // namespace vorsel
