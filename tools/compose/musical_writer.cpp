// SPDX-License-Identifier: LGPL-2.1-or-later
// From a musical score's events to entries: notes get the length and block
// commands they need, rests in a row become one, and every length is planned
// from where the player model is when it reaches it.
#include "tools/compose/musical_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vorsel::compose {

namespace {

// Turns events into entries while keeping two clocks: ideal_, where the score should be, and
// out_.model_ms, where the player is estimated to be. Each note or rest is sized from the second
// clock to end at a point on the first, so rounding errors are corrected and do not add up. Rests
// are held back until another event or the end of the input calls flushRest. A length already in
// force is reused while the note would end within this tolerance.
constexpr double kDriftToleranceMs = 3.0;

std::string seconds(double ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", ms / 1000.0);
  return text;
}

}  // namespace

void MusicalWriter::prelude(int16_t connection) {
  if (out_.channel > kFmChannels) return;
  auto first = [&](EventKind kind) {
    auto it = std::find_if(events_.begin(), events_.end(), [&](const Event& e) { return e.kind == kind; });
    return it - events_.begin();
  };
  const auto first_note = first(EventKind::Note), first_fb = first(EventKind::Feedback),
             first_wave = first(EventKind::Wave);
  const auto none = long(events_.size());
  // A restart does not undo register changes, so a value first set after a note would carry over
  // into the next time round. Writing the starting value up front gives each pass the same sound.
  if (connection >= 0)
    out_.registerCommand(kCodeFeedback, connection + kOperandBias, {});
  else if (first_fb != none && first_fb > first_note)
    out_.registerCommand(kCodeFeedback, kOperandBias, {});
  if (first_wave != none && first_wave > first_note) out_.registerCommand(kCodeWaveform, kOperandBias, {});
}

bool MusicalWriter::writeNext(double now_ms) {
  const size_t before = out_.entries.size();
  // The caller's time replaces the channel's own estimate before anything is planned.
  out_.model_ms = now_ms;
  while (next_ < events_.size() && out_.entries.size() == before) write(events_[next_++]);
  // Rests and gap changes put no entries, so the events can run out with a rest still pending.
  if (out_.entries.size() == before) flushRest();
  return out_.entries.size() > before;
}

void MusicalWriter::writeRest() {
  while (next_ < events_.size()) write(events_[next_++]);
  flushRest();
}

void MusicalWriter::write(const Event& e) {
  // Pending rests are not yet in ideal_, so they are added: rests of 200 and 300 ms from 1000
  // start at 1000 and 1200, and the next event at 1500.
  starts_.push_back(ideal_ + pending_rest_ms_);
  // Rests in a row are one rest: fewer entries, fewer ticks.
  if (e.kind == EventKind::Rest) {
    pending_rest_ms_ += e.ms;
    pending_rest_at_ = e.at;
    return;
  }
  flushRest();
  if (out_.ended && !warned_after_end_) {
    d_.warning(e.at, "after this channel's 'end': never played");
    warned_after_end_ = true;
  }
  switch (e.kind) {
    case EventKind::Note: note(e); break;
    case EventKind::Empty:
      out_.put(0, e.at);
      out_.model_ms += kTickMs;
      break;
    case EventKind::Wave: out_.registerCommand(kCodeWaveform, e.value + kOperandBias, e.at); break;
    case EventKind::Feedback: out_.registerCommand(kCodeFeedback, e.value + kOperandBias, e.at); break;
    case EventKind::Gap: gap_ms_ = e.value; break;
    case EventKind::End: out_.end(e.at, ideal_); break;
    default: break;  // the parser keeps exact-only events out of musical scores
  }
}

void MusicalWriter::flushRest() {
  if (pending_rest_ms_ > 0) restUntil(ideal_ + pending_rest_ms_, pending_rest_at_);
  pending_rest_ms_ = 0;
}

void MusicalWriter::restUntil(double until, Location at) {
  double& model = out_.model_ms;
  // Rounds to the nearest hundredth: 247 ms left after the tick gives 25. A player already past
  // the target gets a rest of 0.
  long cs = std::max(0L, std::lround((until - model - kTickMs) / 10.0));
  // An operand holds at most 32767, so a longer rest is split and the remainder is measured again
  // after each piece.
  while (cs > 32767) {
    out_.command(kCodeRest, 32767, at);
    model += 327670.0 + kWriteMs;
    cs = std::max(0L, std::lround((until - model - kTickMs) / 10.0));
  }
  out_.command(kCodeRest, int(cs), at);
  model += double(cs) * 10.0 + kWriteMs + kEndLatenessMs;
  ideal_ = until;
}

MusicalWriter::Plan MusicalWriter::plan(int L, int block) const {
  Plan p{L, 0, L != length_cs_, block != block_, false, 0, 0};
  const int commands = int(p.length_command) + int(p.block_command);
  // The note is held only if the entry before it is below 250: an empty
  // entry parts it from a long length operand or a long rest.
  const std::vector<int16_t>& entries = out_.entries;
  // Finds the entry that will sit just before the note, with the block command written last: a
  // length of 300 needs a spacer, unless a block operand follows it.
  int before = p.block_command ? block : p.length_command ? L : entries.empty() ? 0 : entries.back();
  p.spacer = before >= 250;
  const int count = int(entries.size()) + 2 * commands + int(p.spacer);
  p.pads = count < 2 ? 2 - count : 0;
  // A command fills two entries but is counted as one tick.
  p.key_on = out_.model_ms + kTickMs * (commands + int(p.spacer) + p.pads);
  p.finish = p.key_on + 2 * kWriteMs + L * 10.0 + kEndLatenessMs + kTickMs + kWriteMs;
  return p;
}

void MusicalWriter::note(const Event& e) {
  const double start = ideal_, end = ideal_ + e.ms;
  double sound_end = end;
  // The gap applies only if more than 20 ms of sound remains: with a gap of 30, a 50 ms note stays
  // whole and a 60 ms note sounds for 30.
  if (e.staccato)
    sound_end = start + e.ms / 2;
  else if (gap_ms_ > 0 && e.ms > gap_ms_ + 20)
    sound_end = end - gap_ms_;

  std::optional<Plan> best;
  if (length_cs_ >= 0) {
    Plan keep = plan(length_cs_, e.block);
    if (std::abs(keep.finish - sound_end) <= kDriftToleranceMs) best = keep;
  }
  if (!best) {
    // Only an estimate, as the real overhead depends on the commands and spacer each length needs;
    // the neighbours within two hundredths are planned in full and compared.
    const long guess = std::lround((sound_end - out_.model_ms - 3 * kTickMs) / 10.0);
    for (long L = std::max(0L, guess - 2); L <= std::max(0L, guess + 2); ++L) {
      // The cap keeps the value within an int, yet above 32767 so that the check below still
      // catches it.
      Plan p = plan(int(std::min(L, 40000L)), e.block);
      const double err = std::abs(p.finish - sound_end);
      // The small margin lets the shorter length win a tie despite floating-point noise.
      if (!best || err < std::abs(best->finish - sound_end) - 1e-9) best = p;
    }
  }
  if (best->length_cs > 32767) {
    d_.error(e.at, "this note lasts " + seconds(e.ms) + ": lengths must fit in 16 bits (at most 327.67 s)");
    return;
  }
  for (int k = 0; k < best->pads; ++k) out_.put(0, e.at);
  if (best->length_command) out_.put(kCodeLength, e.at), out_.put(best->length_cs, e.at);
  if (best->block_command) out_.put(kCodeOctave, e.at), out_.put(e.block, e.at);
  if (best->spacer) out_.put(0, e.at);
  out_.put(e.code, e.at);
  out_.notes.push_back({out_.channel, e.code, int16_t(e.block), start, best->key_on, e.at});
  length_cs_ = best->length_cs;
  block_ = e.block;
  out_.model_ms = best->finish;
  ideal_ = sound_end;
  if (sound_end < end) {
    // A silence that rounds to less than a hundredth gets no rest; the score clock moves on and
    // the next length takes up the difference.
    if (std::lround((end - out_.model_ms - kTickMs) / 10.0) >= 1)
      restUntil(end, e.at);
    else
      ideal_ = end;
  }
}

}  // namespace vorsel::compose
