// SPDX-License-Identifier: LGPL-2.1-or-later
// An exact score's channel: each event is the entry or command it names,
// from the state a load leaves (block 4, length 0). The player model's time
// is kept only for the timeline and the length of a loop.
#include <algorithm>

#include "tools/compose/channel_output.h"

namespace vorsel::compose {

// Walks the events once and appends each one's entries to the channel's output, choosing no
// lengths and adding no commands. It tracks the block and length set so far: the block to check
// notes against, the length to estimate time. A note in the wrong block is an error and is left
// out, while the rest of the channel is still processed.
ChannelOutput writeExactChannel(int channel, const std::vector<Event>& events, Diagnostics& d) {
  ChannelOutput out(channel);
  int block = kLoadOctave, length_cs = 0;
  bool warned_unheld = false;
  for (const Event& e : events) {
    switch (e.kind) {
      case EventKind::Note: {
        // A negative block comes from a note written without an octave, which plays in whatever
        // block is current.
        if (e.block >= 0 && block != e.block) {
          d.error(e.at, noteName(e.code, e.block) + " plays in block " + std::to_string(e.block) +
                            ", but the channel is in block " + std::to_string(block) +
                            " here (an exact score writes 'block " + std::to_string(e.block) + "' itself)");
          continue;
        }
        // Must be worked out before the note is put, while back() is still the entry ahead of it.
        const bool held = out.entries.size() >= 2 && out.entries.back() < 250;
        if (!held && !warned_unheld) {
          d.warning(e.at, out.entries.size() < 2
                              ? "a note in the channel's first two rows is keyed on but not held"
                              : "a note right after an entry of 250 or more is keyed on but not held");
          warned_unheld = true;
        }
        // Records the tracked block, since the event's own may be -1. Score time and player time
        // are the same here.
        out.notes.push_back({channel, e.code, int16_t(block), out.model_ms, out.model_ms, e.at});
        out.put(e.code, e.at);
        // The length adds time only to a held note: 25 adds 250 ms, and a negative length adds
        // none.
        out.model_ms += kTickMs + 2 * kWriteMs + (held ? std::max(0, length_cs) * 10.0 + kWriteMs : 0.0);
        break;
      }
      case EventKind::Rest:
        out.command(kCodeRest, e.value, e.at);
        out.model_ms += std::max(0, e.value) * 10.0 + kWriteMs;
        break;
      case EventKind::Length:
        out.command(kCodeLength, e.value, e.at);
        length_cs = e.value;
        break;
      case EventKind::Block:
        out.command(kCodeOctave, e.value, e.at);
        block = e.value;
        break;
      case EventKind::Wave: out.registerCommand(kCodeWaveform, e.value + kOperandBias, e.at); break;
      case EventKind::Feedback: out.registerCommand(kCodeFeedback, e.value + kOperandBias, e.at); break;
      case EventKind::End: out.end(e.at, out.model_ms); break;
      case EventKind::Empty:
      case EventKind::Raw:
        out.put(e.kind == EventKind::Raw ? e.value : 0, e.at);
        out.model_ms += kTickMs;
        break;
      case EventKind::Gap: break;
    }
  }
  return out;
}

}  // namespace vorsel::compose
