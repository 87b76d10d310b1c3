// From events to entries. The player reads each channel's entries on its
// own clock: a held note or a rest lasts its length and about one tick more,
// every other entry one tick (a millisecond at the default 1000 passes a
// second), and each register write holds the clock up by the chip's delays.
// A musical score is written while a model of the player reads it, tick by
// tick, all channels together: each length is chosen at the moment the
// player would reach it, to bring its channel back to the score's time, so
// the channels stay together within a few milliseconds.
#include <algorithm>
#include <cmath>

#include "playback/note_table.h"

#include "tools/compose/score_model.h"

namespace vorsel::compose {

namespace {

constexpr double kTickMs = 1.0;
constexpr double kWriteMs = 0.042;  // one FM register write with its delays
// A held note or rest ends at the first tick at or after its end time: on
// average this much after it.
constexpr double kEndLatenessMs = 0.3;
double endLateness(int) { return kEndLatenessMs; }
constexpr double kDriftToleranceMs = 3.0;
constexpr double kEndOverhangMs = 50.0;  // channels outlast the end, so none starts again on its own
constexpr int16_t kLoadOctave = 4;       // the block every channel has after loading

struct Column {
  std::vector<int16_t> entries;
  std::vector<Location> origin;
};

std::string seconds(double ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", ms / 1000.0);
  return text;
}

std::string where(Location at) { return std::to_string(at.line) + ":" + std::to_string(at.column); }

class ChannelWriter {
 public:
  ChannelWriter(int channel, Column& column, std::vector<PlacedNote>& notes, Diagnostics& d)
      : channel_(channel), col_(column), notes_(notes), d_(d) {}

  double ideal() const { return ideal_; }
  const Column& column() const { return col_; }
  size_t noteCount() const { return notes_.size(); }
  void setKeyOnTime(size_t note, double ms) { notes_[note].model_ms = ms; }

  // Musical scores are written lazily, as the player model reads them.
  void setEvents(const std::vector<Event>* events) { events_ = events; }
  // Writes the entries of the next event(s), planning from the player's
  // time now; false when there is nothing more to write.
  bool writeNext(double now_ms) {
    const size_t before = col_.entries.size();
    model_ = now_ms;
    while (next_ < events_->size() && col_.entries.size() == before) musical((*events_)[next_++]);
    if (col_.entries.size() == before) flushRest();
    return col_.entries.size() > before;
  }
  // What the model did not reach (past the end of the song) is written
  // from the channel's own estimate of its time.
  void writeRest() {
    while (next_ < events_->size()) musical((*events_)[next_++]);
    flushRest();
  }
  bool ended() const { return ended_; }
  double endTime() const { return end_ms_; }
  Location endAt() const { return end_at_; }

  // Score time at which each event begins, for the warnings about what
  // lies past the end.
  std::vector<double> starts;

  void put(int value, Location at) {
    col_.entries.push_back(int16_t(value));
    col_.origin.push_back(at);
  }

  void command(int16_t code, int operand, Location at) {
    put(code, at);
    put(operand, at);
    model_ += kTickMs;
  }

  void registerCommand(int16_t code, int operand, Location at) {
    command(code, operand, at);
    model_ += kWriteMs;
  }

  // ---- musical scores ----

  void musical(const Event& e) {
    starts.push_back(ideal_ + pending_rest_ms_);
    // Rests in a row are one rest: fewer entries, fewer ticks.
    if (e.kind == EventKind::Rest) {
      pending_rest_ms_ += e.ms;
      pending_rest_at_ = e.at;
      return;
    }
    flushRest();
    if (ended_ && !warned_after_end_) {
      d_.warning(e.at, "after this channel's 'end': never played");
      warned_after_end_ = true;
    }
    switch (e.kind) {
      case EventKind::Note: note(e); break;
      case EventKind::Empty:
        put(0, e.at);
        model_ += kTickMs;
        break;
      case EventKind::Wave: registerCommand(kCodeWaveform, e.value + kOperandBias, e.at); break;
      case EventKind::Feedback: registerCommand(kCodeFeedback, e.value + kOperandBias, e.at); break;
      case EventKind::Gap: gap_ms_ = e.value; break;
      case EventKind::End: end(e.at, ideal_); break;
      default: break;  // the parser keeps exact-only events out of musical scores
    }
  }

  void flushRest() {
    if (pending_rest_ms_ > 0) restUntil(ideal_ + pending_rest_ms_, pending_rest_at_);
    pending_rest_ms_ = 0;
  }

  void restUntil(double until, Location at) {
    long cs = std::max(0L, std::lround((until - model_ - kTickMs) / 10.0));
    while (cs > 32767) {
      command(kCodeRest, 32767, at);
      model_ += 327670.0 + kWriteMs;
      cs = std::max(0L, std::lround((until - model_ - kTickMs) / 10.0));
    }
    command(kCodeRest, int(cs), at);
    model_ += double(cs) * 10.0 + kWriteMs + endLateness(channel_);
    ideal_ = until;
  }

  // A musical score's end is at its score time, an exact score's when the
  // player reaches it.
  void end(Location at, double when_ms) {
    if (!ended_) {
      end_ms_ = when_ms;
      end_at_ = at;
    }
    ended_ = true;
    put(kCodeEndOfSong, at);
    model_ += kTickMs;
  }

  // ---- exact scores ----

  void exact(const Event& e) {
    switch (e.kind) {
      case EventKind::Note: {
        if (e.block >= 0 && block_ != e.block) {
          d_.error(e.at, noteName(e.code, e.block) + " plays in block " + std::to_string(e.block) +
                             ", but the channel is in block " + std::to_string(block_) +
                             " here (an exact score writes 'block " + std::to_string(e.block) + "' itself)");
          return;
        }
        const bool held = col_.entries.size() >= 2 && col_.entries.back() < 250;
        if (!held && !warned_unheld_) {
          d_.warning(e.at, col_.entries.size() < 2
                               ? "a note in the channel's first two rows is keyed on but not held"
                               : "a note right after an entry of 250 or more is keyed on but not held");
          warned_unheld_ = true;
        }
        notes_.push_back({channel_, e.code, int16_t(block_), model_, model_, e.at});
        put(e.code, e.at);
        model_ += kTickMs + 2 * kWriteMs + (held ? std::max(0, length_cs_) * 10.0 + kWriteMs : 0.0);
        break;
      }
      case EventKind::Rest:
        command(kCodeRest, e.value, e.at);
        model_ += std::max(0, e.value) * 10.0 + kWriteMs;
        break;
      case EventKind::Length:
        command(kCodeLength, e.value, e.at);
        length_cs_ = e.value;
        break;
      case EventKind::Block:
        command(kCodeOctave, e.value, e.at);
        block_ = e.value;
        break;
      case EventKind::Wave: registerCommand(kCodeWaveform, e.value + kOperandBias, e.at); break;
      case EventKind::Feedback: registerCommand(kCodeFeedback, e.value + kOperandBias, e.at); break;
      case EventKind::End: end(e.at, model_); break;
      case EventKind::Empty:
      case EventKind::Raw:
        put(e.kind == EventKind::Raw ? e.value : 0, e.at);
        model_ += kTickMs;
        break;
      case EventKind::Gap: break;
    }
  }

 private:
  struct Plan {
    int length_cs;
    int pads;  // empty entries before the commands, so the note is past row 1
    bool length_command, block_command, spacer;
    double key_on, finish;
  };

  Plan plan(int L, int block) const {
    Plan p{L, 0, L != length_cs_, block != block_, false, 0, 0};
    const int commands = int(p.length_command) + int(p.block_command);
    // The note is held only if the entry before it is below 250: an empty
    // entry parts it from a long length operand or a long rest.
    int before = p.block_command ? block : p.length_command ? L : col_.entries.empty() ? 0 : col_.entries.back();
    p.spacer = before >= 250;
    const int count = int(col_.entries.size()) + 2 * commands + int(p.spacer);
    p.pads = count < 2 ? 2 - count : 0;
    p.key_on = model_ + kTickMs * (commands + int(p.spacer) + p.pads);
    p.finish = p.key_on + 2 * kWriteMs + L * 10.0 + endLateness(channel_) + kTickMs + kWriteMs;
    return p;
  }

  void note(const Event& e) {
    const double start = ideal_, end = ideal_ + e.ms;
    double sound_end = end;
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
      const long guess = std::lround((sound_end - model_ - 3 * kTickMs) / 10.0);
      for (long L = std::max(0L, guess - 2); L <= std::max(0L, guess + 2); ++L) {
        Plan p = plan(int(std::min(L, 40000L)), e.block);
        const double err = std::abs(p.finish - sound_end);
        if (!best || err < std::abs(best->finish - sound_end) - 1e-9) best = p;
      }
    }
    if (best->length_cs > 32767) {
      d_.error(e.at, "this note lasts " + seconds(e.ms) + ": lengths must fit in 16 bits (at most 327.67 s)");
      return;
    }
    for (int k = 0; k < best->pads; ++k) put(0, e.at);
    if (best->length_command) put(kCodeLength, e.at), put(best->length_cs, e.at);
    if (best->block_command) put(kCodeOctave, e.at), put(e.block, e.at);
    if (best->spacer) put(0, e.at);
    put(e.code, e.at);
    notes_.push_back({channel_, e.code, int16_t(e.block), start, best->key_on, e.at});
    length_cs_ = best->length_cs;
    block_ = e.block;
    model_ = best->finish;
    ideal_ = sound_end;
    if (sound_end < end) {
      if (std::lround((end - model_ - kTickMs) / 10.0) >= 1)
        restUntil(end, e.at);
      else
        ideal_ = end;
    }
  }

  int channel_;
  Column& col_;
  std::vector<PlacedNote>& notes_;
  Diagnostics& d_;
  double model_ = 0, ideal_ = 0;
  int length_cs_ = -1, block_ = -1;
  int gap_ms_ = 0;
  bool ended_ = false, warned_after_end_ = false, warned_unheld_ = false;
  double end_ms_ = -1;
  Location end_at_;
  const std::vector<Event>* events_ = nullptr;
  size_t next_ = 0;
  double pending_rest_ms_ = 0;
  Location pending_rest_at_;

 public:
  // Exact scores start from the state a load leaves: block 4, length 0.
  void startExact() {
    block_ = kLoadOctave;
    length_cs_ = 0;
  }
};

// A musical channel starts by setting what it changes later, so that the
// song sounds the same after the end-of-song restart.
void prelude(ChannelWriter& w, const std::vector<Event>& events, int16_t connection, int channel) {
  if (channel > kFmChannels) return;
  auto first = [&](EventKind kind) {
    auto it = std::find_if(events.begin(), events.end(), [&](const Event& e) { return e.kind == kind; });
    return it - events.begin();
  };
  const auto first_note = first(EventKind::Note), first_fb = first(EventKind::Feedback),
             first_wave = first(EventKind::Wave);
  const auto none = long(events.size());
  if (connection >= 0)
    w.registerCommand(kCodeFeedback, connection + kOperandBias, {});
  else if (first_fb != none && first_fb > first_note)
    w.registerCommand(kCodeFeedback, kOperandBias, {});
  if (first_wave != none && first_wave > first_note) w.registerCommand(kCodeWaveform, kOperandBias, {});
}

// The player's pass over the channels (see stepChannels), tick by tick at
// 1000 passes a second, with the clock held up by every register write.
// Entries are written as the model first reads them. It stops at the end of
// the song, or when every channel has read all it has.
void playModel(std::vector<ChannelWriter>& writers, const std::vector<int16_t>& enabled) {
  struct State {
    size_t row = 0;
    int16_t phase = kPhaseReading, waitOver = 0, restPending = 0;
    float endTime = 0, noteLength = 0;
    size_t notes = 0;
  };
  const size_t C = writers.size();
  std::vector<State> st(C);
  uint64_t tick = 0;
  double bus_us = 0;
  auto ms = [&] { return double(tick) + bus_us / 1000.0; };
  auto now = [&] { return float((double(tick) * 1000.0 + bus_us) / 1e6); };
  auto entry = [&](size_t c, size_t row) -> int16_t {
    const Column& col = writers[c].column();
    while (row >= col.entries.size() && writers[c].writeNext(ms())) {
    }
    return row < col.entries.size() ? col.entries[row] : 0;
  };
  constexpr uint64_t kLongestSongTicks = 4ull * 3600 * 1000;
  for (; tick < kLongestSongTicks; ++tick) {
    bool reading = false;
    for (size_t c = 0; c < C; ++c) {
      State& s = st[c];
      if (enabled[c] == 0) continue;
      if (s.waitOver == 1) {
        s.endTime = now() + s.noteLength;
        ++s.row;
        s.waitOver = 0;
        s.phase = kPhaseReading;
      }
      const int16_t e = entry(c, s.row);
      reading = reading || s.row < writers[c].column().entries.size() || s.phase != kPhaseReading;
      if (s.phase == kPhaseReading && e != 0) {
        const float t = now();
        s.endTime = t + s.noteLength;
        if (findNote(e)) {
          if (s.notes < writers[c].noteCount()) writers[c].setKeyOnTime(s.notes++, ms());
          bus_us += 2 * kWriteMs * 1000;
        } else {
          const int16_t operand = entry(c, s.row + 1);
          switch (e) {
            case kCodeRest:
              s.phase = kPhaseResting;
              s.endTime = t + float(operand) / 100.0f;
              s.restPending = -1;
              break;
            case kCodeLength:
              s.noteLength = float(operand) / 100.0f;
              ++s.row;
              break;
            case kCodeOctave: ++s.row; break;
            case kCodeWaveform:
            case kCodeFeedback:
              ++s.row;
              bus_us += kWriteMs * 1000;
              break;
            case kCodeEndOfSong: return;
            default: break;
          }
        }
      }
      if ((s.phase == kPhaseSounding || s.phase == kPhaseResting) && now() >= s.endTime) {
        bus_us += kWriteMs * 1000;
        s.waitOver = 1;
        if (s.restPending == -1) ++s.row, s.restPending = 0;
      }
      if (s.row >= 2 && entry(c, s.row) != 0 && entry(c, s.row - 1) < 250 && s.phase == kPhaseReading)
        s.phase = kPhaseSounding;
    }
    if (!reading) return;
    for (State& s : st)
      if (s.phase == kPhaseReading) ++s.row;
  }
}

}  // namespace

std::optional<Compiled> writeSong(const ParsedScore& score, Diagnostics& d) {
  const int C = score.channels;
  Compiled out;
  std::vector<Column> columns(static_cast<size_t>(C));
  std::vector<std::vector<PlacedNote>> notes(static_cast<size_t>(C));
  std::vector<ChannelWriter> writers;
  writers.reserve(size_t(C));
  for (int c = 0; c < C; ++c) writers.emplace_back(c + 1, columns[size_t(c)], notes[size_t(c)], d);

  // Musical channels without an 'end' outlast the first one a little, so
  // that none runs out of entries and starts again on its own.
  std::vector<std::vector<Event>> events = score.events;
  double T = -1;
  Location end_at;
  if (!score.exact) {
    for (const auto& channel : events) {
      double t = 0;
      for (const Event& e : channel) {
        if (e.kind == EventKind::End && (T < 0 || t < T)) T = t, end_at = e.at;
        if (e.kind == EventKind::Note || e.kind == EventKind::Rest) t += e.ms;
      }
    }
    for (auto& channel : events) {
      double t = 0;
      bool ends = false;
      for (const Event& e : channel) {
        ends = ends || e.kind == EventKind::End;
        if (e.kind == EventKind::Note || e.kind == EventKind::Rest) t += e.ms;
      }
      if (T >= 0 && !ends && t < T + kEndOverhangMs) {
        Event pad{EventKind::Rest, end_at};
        pad.ms = T + kEndOverhangMs - t;
        channel.push_back(pad);
      }
    }
  }

  for (int c = 0; c < C; ++c) {
    ChannelWriter& w = writers[size_t(c)];
    if (score.exact) {
      w.startExact();
      for (const Event& e : events[size_t(c)]) w.exact(e);
    } else {
      prelude(w, events[size_t(c)], score.connection[size_t(c)], c + 1);
      w.setEvents(&events[size_t(c)]);
    }
  }
  if (!score.exact) {
    playModel(writers, score.enabled);
    for (ChannelWriter& w : writers) w.writeRest();
  }

  if (score.exact) {
    for (const ChannelWriter& w : writers)
      if (w.ended() && (out.end_ms < 0 || w.endTime() < out.end_ms)) out.end_ms = w.endTime();
  } else {
    if (T >= 0) {
      out.end_ms = T;
      for (int c = 0; c < C; ++c) {
        const ChannelWriter& w = writers[size_t(c)];
        const std::vector<Event>& channel = events[size_t(c)];
        for (size_t k = 0; k < channel.size() && k < w.starts.size(); ++k) {
          const bool late_end = channel[k].kind == EventKind::End && w.starts[k] > T + 1;
          if ((channel[k].kind == EventKind::Note && w.starts[k] >= T + 1) || late_end) {
            d.warning(channel[k].at, "never heard: the song starts again at " + seconds(T) + " (the 'end' at " +
                                         where(end_at) + ")");
            break;
          }
        }
      }
    } else {
      bool any = false;
      for (const auto& channel : events) any = any || !channel.empty();
      if (any)
        d.warning({}, "the score has no 'end': each channel will start again on its own when its entries run out");
    }
  }
  if (d.failed()) return std::nullopt;

  // Rows: the stream holds (C + 1) × N entries, N at most 32767 / (C + 1).
  size_t data_rows = 0;
  int longest = 0;
  for (int c = 0; c < C; ++c)
    if (columns[size_t(c)].entries.size() > data_rows) data_rows = columns[size_t(c)].entries.size(), longest = c;
  const int max_rows = kMaxNoteStreamEntries / (C + 1);
  if (score.rows > max_rows) {
    d.error(score.rows_at, "rows " + std::to_string(score.rows) + " is too many: with " + std::to_string(C) +
                               " channels a song holds at most " + std::to_string(max_rows) +
                               " rows, since (C + 1) × rows may not pass 32767");
    return std::nullopt;
  }
  const int N = score.rows > 0 ? score.rows : std::max<int>(1, int(data_rows));
  if (score.rows == 0 && int(data_rows) > max_rows) {
    d.error(columns[size_t(longest)].origin[size_t(max_rows)],
            "too many rows: channel " + std::to_string(longest + 1) + " needs " + std::to_string(data_rows) +
                " rows, but with " + std::to_string(C) + " channels a song holds at most " + std::to_string(max_rows) +
                " rows, since (C + 1) × rows may not pass 32767");
    return std::nullopt;
  }
  const size_t capacity = size_t(C + 1) * size_t(N);
  for (int c = 0; c < C; ++c) {
    const Column& col = columns[size_t(c)];
    for (size_t k = 0; k < col.entries.size(); ++k)
      if (k * size_t(C) + size_t(c) >= capacity) {
        d.error(col.origin[k], "channel " + std::to_string(c + 1) + " does not fit in the song's " +
                                   std::to_string(N) + " rows ('rows' gives fewer than it needs)");
        return std::nullopt;
      }
  }

  SongFile& f = out.song;
  f.version = score.version;
  f.channelCount = int16_t(C);
  f.instruments = score.instruments;
  f.notesPerChannel = int16_t(N);
  f.enabled = score.enabled;
  const size_t entries = std::min(std::max(size_t(N), data_rows) * size_t(C), capacity);
  f.noteBytes.assign(entries * 2, 0);
  for (int c = 0; c < C; ++c) {
    const Column& col = columns[size_t(c)];
    for (size_t k = 0; k < col.entries.size(); ++k) {
      const size_t index = k * size_t(C) + size_t(c);
      f.noteBytes[2 * index] = uint8_t(col.entries[k] & 0xFF);
      f.noteBytes[2 * index + 1] = uint8_t(uint16_t(col.entries[k]) >> 8);
    }
  }
  if (f.enabled[0] != 1)
    d.warning({}, "channel 1's enabled flag is not 1: the Play button will not start this song");
  for (auto& channel_notes : notes) out.notes.insert(out.notes.end(), channel_notes.begin(), channel_notes.end());
  return out;
}

}  // namespace vorsel::compose
