// SPDX-License-Identifier: LGPL-2.1-or-later
// From events to a song: each channel's entries (written musically or
// exactly), the warnings about what the song never plays, and the layout.
#include <cstdio>

#include "tools/compose/musical_writer.h"
#include "tools/compose/song_layout.h"

namespace vorsel::compose {

namespace {

// Turns parsed events into a compiled song by one of two paths, then lays out the channels and
// gathers their notes. The musical path pads the channels past the first 'end', lets the player
// model draw entries from the writers, has them write what remains and only then looks for notes
// that are never heard. The exact path writes each channel on its own and keeps the earliest end.
// Both report through the same diagnostics, and an error there, even an earlier one, means no
// song.
constexpr double kEndOverhangMs = 50.0;  // channels outlast the end, so none starts again on its own

std::string seconds(double ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", ms / 1000.0);
  return text;
}

std::string where(Location at) { return std::to_string(at.line) + ":" + std::to_string(at.column); }

// Only notes and rests advance score time, so a running sum gives each event's start.
double lengthOf(const Event& e) { return e.kind == EventKind::Note || e.kind == EventKind::Rest ? e.ms : 0; }

struct SongEnd {
  double ms = -1;  // the score time of the first 'end' of any channel; -1 without one
  Location at;
};

SongEnd firstEnd(const std::vector<std::vector<Event>>& channels) {
  SongEnd end;
  for (const auto& channel : channels) {
    double t = 0;
    for (const Event& e : channel) {
      // The earliest end wins, and the first channel on a tie: ends at 4000 and 3500 ms give 3500.
      if (e.kind == EventKind::End && (end.ms < 0 || t < end.ms)) end.ms = t, end.at = e.at;
      t += lengthOf(e);
    }
  }
  return end;
}

// Musical channels without an 'end' outlast the first one a little, so
// that none runs out of entries and starts again on its own.
void restPastTheEnd(std::vector<std::vector<Event>>& channels, SongEnd end) {
  if (end.ms < 0) return;
  for (auto& channel : channels) {
    double t = 0;
    bool ends = false;
    for (const Event& e : channel) {
      ends = ends || e.kind == EventKind::End;
      t += lengthOf(e);
    }
    if (!ends && t < end.ms + kEndOverhangMs) {
      Event pad{EventKind::Rest, end.at};
      // With the end at 4000 ms, a channel of 3900 ms gets a rest of 150 ms and so reaches 4050.
      pad.ms = end.ms + kEndOverhangMs - t;
      channel.push_back(pad);
    }
  }
}

void warnNeverHeard(const std::vector<MusicalWriter>& writers, const std::vector<std::vector<Event>>& events,
                    SongEnd end, Diagnostics& d) {
  if (end.ms < 0) {
    bool any = false;
    for (const auto& channel : events) any = any || !channel.empty();
    if (any) d.warning({}, "the score has no 'end': each channel will start again on its own when its entries run out");
    return;
  }
  for (size_t c = 0; c < writers.size(); ++c) {
    const std::vector<double>& starts = writers[c].starts();
    const std::vector<Event>& channel = events[c];
    for (size_t k = 0; k < channel.size() && k < starts.size(); ++k) {
      // The 1 ms margin absorbs small timing differences: with the end at 4000 ms, a note at
      // 4000.5 passes and one at 4001 is reported. An 'end' must lie beyond 4001.
      const bool late_end = channel[k].kind == EventKind::End && starts[k] > end.ms + 1;
      if ((channel[k].kind == EventKind::Note && starts[k] >= end.ms + 1) || late_end) {
        d.warning(channel[k].at, "never heard: the song starts again at " + seconds(end.ms) + " (the 'end' at " +
                                     where(end.at) + ")");
        // One warning per channel is enough, as later notes would only repeat it.
        break;
      }
    }
  }
}

std::vector<ChannelOutput> writeMusical(const ParsedScore& score, double& end_ms, Diagnostics& d) {
  // A copy, because padding adds events that the parsed score must not gain; the writers and the
  // warnings both use this padded list.
  std::vector<std::vector<Event>> events = score.events;
  const SongEnd end = firstEnd(events);
  restPastTheEnd(events, end);
  std::vector<MusicalWriter> writers;
  writers.reserve(events.size());
  for (size_t c = 0; c < events.size(); ++c) {
    writers.emplace_back(int(c) + 1, events[c], d);
    // The prelude has to come before the model runs, since the model starts drawing entries at row
    // 0.
    writers.back().prelude(score.connection[c]);
  }
  playModel(writers, score.enabled);
  // The model may stop early, at an end code for instance, so each writer finishes its own events
  // here, before their starts are compared with the end.
  for (MusicalWriter& w : writers) w.writeRest();
  warnNeverHeard(writers, events, end, d);
  end_ms = end.ms;
  std::vector<ChannelOutput> out;
  for (MusicalWriter& w : writers) out.push_back(std::move(w.output()));
  return out;
}

std::vector<ChannelOutput> writeExact(const ParsedScore& score, double& end_ms, Diagnostics& d) {
  std::vector<ChannelOutput> out;
  for (size_t c = 0; c < score.events.size(); ++c) {
    out.push_back(writeExactChannel(int(c) + 1, score.events[c], d));
    // A negative end_ms means none found yet; after that only a smaller time replaces it.
    if (out.back().ended && (end_ms < 0 || out.back().end_ms < end_ms)) end_ms = out.back().end_ms;
  }
  return out;
}

}  // namespace

std::optional<Compiled> writeSong(const ParsedScore& score, Diagnostics& d) {
  Compiled out;
  std::vector<ChannelOutput> channels =
      score.exact ? writeExact(score, out.end_ms, d) : writeMusical(score, out.end_ms, d);
  if (d.failed()) return std::nullopt;
  std::optional<SongFile> song = layOutSong(score, channels, d);
  if (!song) return std::nullopt;
  out.song = std::move(*song);
  // Notes are joined channel by channel, so the combined list is not sorted by time.
  for (const ChannelOutput& channel : channels) out.notes.insert(out.notes.end(), channel.notes.begin(), channel.notes.end());
  return out;
}

}  // namespace vorsel::compose
