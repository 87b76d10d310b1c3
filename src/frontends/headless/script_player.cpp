// SPDX-License-Identifier: LGPL-2.1-or-later
#include "frontends/headless/script_player.h"

#include "captures/png_writer.h"
#include "captures/text_dump.h"
#include "machine/virtual_pc.h"

namespace vorsel {

void applyScriptEvent(const ScriptEvent& e, uint64_t now_us, VirtualPc& pc, ScriptEffects& effects) {
  std::string error;
  switch (e.kind) {
    case ScriptEvent::Kind::Mouse:
      pc.mouse().moveTo(e.x, e.y);
      pc.mouse().setButtons(e.left, e.right);
      break;
    case ScriptEvent::Kind::Keys:
      // An extended key goes in as two pushes, so Up becomes 0 and then 'H'.
      for (uint8_t k : e.keys) pc.pushKey(k);
      break;
    case ScriptEvent::Kind::Screenshot:
      if (!writeScreenPng(e.path, pc.vga(), error)) effects.captureFailed(error);
      break;
    case ScriptEvent::Kind::TextDump:
      if (!writeTextDump(e.path, pc.vga(), error)) effects.captureFailed(error);
      break;
    case ScriptEvent::Kind::Opl:
      // The machine switches before the host is told. The time passed is now_us, not the event's
      // own: an event for 1000000 us applied at 1003000 is reported at 1003000.
      pc.switchOplCore(e.core);
      effects.switched(now_us, e);
      break;
    case ScriptEvent::Kind::Card:
      pc.switchCardModel(e.card);
      effects.switched(now_us, e);
      break;
    case ScriptEvent::Kind::Quit:
      pc.endProgram(pc.pendingExitStatus());
  }
}

// Stops at the first event still in the future, which relies on the list being sorted. next_
// advances before the event is applied, so none is applied twice.
void ScriptPlayer::applyDue(uint64_t now_us, VirtualPc& pc, ScriptEffects& effects) {
  while (next_ < events_.size() && events_[next_].time_us <= now_us) applyScriptEvent(events_[next_++], now_us, pc, effects);
}

}  // namespace vorsel
