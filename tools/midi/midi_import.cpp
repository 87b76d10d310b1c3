// The notes of the file, the voices and their budget, and the score.
#include "tools/midi/midi_import.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <set>

#include "tools/compose/compose.h"
#include "tools/midi/gm_patches.h"

namespace vorsel::midi {

namespace {

std::string seconds(long long cs) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", double(cs) / 100.0);
  return text;
}

std::string plural(long long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

struct ProgramChange {
  uint64_t tick;
  int channel, program;
};

// Every note of the taken tracks and channels, paired with its note-off
// (the first open note of its key ends first), and the program of its
// channel at its start.
struct Gathered {
  std::vector<Note> notes;
  std::map<int, int> left_out;  // channel -> notes not taken
  int unreleased = 0;
  bool too_many = false;        // more than kMostNotes: gathering stopped
  long long end_cs = 0;         // the last track's end
  std::map<int, std::pair<long long, int>> program_change;  // channel -> first change after its first note
};

Gathered gather(const File& file, const ImportOptions& o) {
  const TempoMap tempo(file);
  auto cs = [&](uint64_t tick) { return std::llround(tempo.seconds(tick) * 100.0); };
  std::vector<ProgramChange> programs;
  for (const Track& t : file.tracks)
    for (const Event& e : t.events)
      if (e.kind() == kProgramChange) programs.push_back({e.tick, e.channel(), e.data1});
  std::stable_sort(programs.begin(), programs.end(), [](auto& a, auto& b) { return a.tick < b.tick; });
  // Each channel's changes in time order, looked up by halving.
  std::map<int, std::vector<std::pair<uint64_t, int>>> by_channel;
  for (const ProgramChange& c : programs) by_channel[c.channel].push_back({c.tick, c.program});
  auto programAt = [&](int channel, uint64_t tick) {
    auto it = by_channel.find(channel);
    if (it == by_channel.end()) return 0;
    const auto& changes = it->second;
    auto after = std::upper_bound(changes.begin(), changes.end(), tick,
                                  [](uint64_t t, const std::pair<uint64_t, int>& c) { return t < c.first; });
    return after == changes.begin() ? 0 : (after - 1)->second;
  };
  auto taken = [&](int track, int channel) {
    const bool track_ok = o.tracks.empty() || std::count(o.tracks.begin(), o.tracks.end(), track);
    const bool channel_ok = o.channels.empty() ? channel != kPercussionChannel || o.percussion
                                               : std::count(o.channels.begin(), o.channels.end(), channel) > 0;
    return track_ok && channel_ok;
  };

  Gathered g;
  std::vector<uint64_t> on_ticks;
  for (size_t t = 0; t < file.tracks.size(); ++t) {
    const Track& track = file.tracks[t];
    g.end_cs = std::max(g.end_cs, cs(track.end_tick));
    std::map<std::pair<int, int>, std::deque<size_t>> open;  // (channel, key) -> notes
    for (const Event& e : track.events) {
      const bool on = e.kind() == kNoteOn && e.data2 > 0;
      if (!on && e.kind() != kNoteOff && e.kind() != kNoteOn) continue;
      const int channel = e.channel(), key = e.data1;
      if (on) {
        if (!taken(int(t) + 1, channel)) {
          ++g.left_out[channel];
          continue;
        }
        if (g.notes.size() == kMostNotes) {
          g.too_many = true;
          return g;
        }
        open[{channel, key}].push_back(g.notes.size());
        g.notes.push_back({channel, key, int(t) + 1, programAt(channel, e.tick), cs(e.tick), 0, tempo.seconds(e.tick) * 1000.0, true});
        on_ticks.push_back(e.tick);
      } else if (auto it = open.find({channel, key}); it != open.end() && !it->second.empty()) {
        g.notes[it->second.front()].end_cs = cs(e.tick);
        it->second.pop_front();
      }
    }
    for (auto& [channel_key, waiting] : open)
      for (size_t n : waiting) {
        g.notes[n].end_cs = cs(track.end_tick);
        g.notes[n].released = false;
        ++g.unreleased;
      }
  }
  // A program that changes after the channel's first note.
  std::map<int, uint64_t> first_on;
  for (size_t n = 0; n < g.notes.size(); ++n)
    if (!first_on.count(g.notes[n].channel) || on_ticks[n] < first_on[g.notes[n].channel])
      first_on[g.notes[n].channel] = on_ticks[n];
  for (const ProgramChange& c : programs)
    if (first_on.count(c.channel) && c.tick > first_on[c.channel] && !g.program_change.count(c.channel) &&
        c.program != programAt(c.channel, first_on[c.channel]))
      g.program_change[c.channel] = {cs(c.tick), c.program};
  return g;
}

int voiceLimit(const ImportOptions& o, int channel) {
  auto it = o.channel_voices.find(channel);
  const int limit = it != o.channel_voices.end() ? it->second : o.voices;
  return limit > 0 ? limit : -1;
}

long long soundingCs(const std::vector<Note>& voice) {
  long long sum = 0;
  for (const Note& n : voice) sum += n.end_cs - n.start_cs;
  return sum;
}

struct ChannelVoices {
  int channel;
  std::vector<Note> notes;
  int needed = 0;
  std::vector<std::vector<Note>> voices;
  VoiceStats stats;
  void split(int budget) {
    stats = {};
    voices = splitVoices(notes, budget, stats);
  }
};

}  // namespace

ImportResult importMidi(const File& file, const ImportOptions& o) {
  ImportResult r;
  for (const auto& [channel, name] : o.patches)
    if (!compose::findPatch(name)) {
      r.error = "'" + name + "' for MIDI channel " + std::to_string(channel) +
                " is not a built-in patch (vorsel-compose --patches lists them)";
      return r;
    }
  for (int t : o.tracks)
    if (t > int(file.tracks.size())) {
      r.error = "there is no track " + std::to_string(t) + ": the file has " +
                plural(int(file.tracks.size()), "track", "tracks");
      return r;
    }
  Gathered g = gather(file, o);
  for (const auto& [channel, count] : g.left_out)
    r.report.push_back("MIDI channel " + std::to_string(channel) + ": " + plural(count, "note", "notes") +
                       " left out" +
                       (channel == kPercussionChannel && o.channels.empty() ? " (percussion; --percussion takes it)"
                                                                            : ""));
  if (g.too_many) {
    r.error = "the file has more than " + std::to_string(kMostNotes) +
              " notes to take, more than vorsel-compose imports (a song holds at most 32767 entries); " +
              "--channels or --tracks take fewer";
    return r;
  }
  if (g.notes.empty()) {
    r.error = "no notes to take" + std::string(g.left_out.empty() ? ": the file has none" : "");
    return r;
  }
  if (g.unreleased)
    r.report.push_back(plural(g.unreleased, "note", "notes") + " never released: ended with the track");

  int moved = 0;
  for (Note& n : g.notes) {
    if (n.end_cs - n.start_cs > kLongestNoteCs) {
      r.error = "the " + keyName(n.key) + " of MIDI channel " + std::to_string(n.channel) + " at " +
                seconds(n.start_cs) + " lasts " + seconds(n.end_cs - n.start_cs) +
                ": a note of a song lasts at most 327.67 s";
      return r;
    }
    if (n.key < kLowestKey || n.key > kHighestKey) {
      n.key = n.key < kLowestKey ? n.key + 12 * ((kLowestKey - n.key + 11) / 12)
                                 : n.key - 12 * ((n.key - kHighestKey + 11) / 12);
      ++moved;
    }
  }
  if (moved) r.report.push_back(plural(moved, "note", "notes") + " outside C#0 to C8 moved by octaves into it");
  long long end_cs = g.end_cs;
  for (const Note& n : g.notes) end_cs = std::max(end_cs, n.end_cs);
  if (end_cs > kLongestSongCs) {
    r.error = "the music lasts " + seconds(end_cs) + ", longer than a song can hold (" + seconds(kLongestSongCs) + ")";
    return r;
  }

  // Voices: as many as each channel needs within its limit, then, while
  // the song has too many, one fewer for the channel whose last voice
  // sounds least.
  std::map<int, ChannelVoices> channels;
  for (const Note& n : g.notes) {
    ChannelVoices& cv = channels[n.channel];
    cv.channel = n.channel;
    cv.notes.push_back(n);
  }
  g.notes = {};
  int total = 0;
  std::map<int, int> budget;
  for (auto& [channel, cv] : channels) {
    cv.split(-1);
    cv.needed = int(cv.voices.size());
    const int limit = voiceLimit(o, channel);
    // A channel never has more than the song's voices: the cuts below
    // then take at most a few steps, however many notes sound at once.
    budget[channel] = std::min({limit < 0 ? cv.needed : limit, cv.needed, kSongVoices});
    if (budget[channel] < cv.needed) cv.split(budget[channel]);
    total += budget[channel];
  }
  for (; total > kSongVoices; --total) {
    ChannelVoices* least = nullptr;
    for (auto& [channel, cv] : channels)
      if (!cv.voices.empty() && (!least || soundingCs(cv.voices.back()) < soundingCs(least->voices.back())))
        least = &cv;
    least->split(--budget[least->channel]);
  }

  std::vector<SongVoice> song;
  for (auto& [channel, cv] : channels) {
    const VoiceStats& s = cv.stats;
    std::string what;
    if (int(cv.voices.size()) < cv.needed)
      what = std::to_string(cv.needed) + " voices at once, " + std::to_string(cv.voices.size()) + " taken";
    if (s.dropped) what += (what.empty() ? "" : ": ") + plural(s.dropped, "note", "notes") + " dropped (" + seconds(s.dropped_cs) + ")";
    if (s.shortened) what += (what.empty() ? "" : s.dropped ? ", " : ": ") + plural(s.shortened, "note", "notes") + " shortened (" + seconds(s.shortened_cs) + ")";
    if (s.lengthened) what += (what.empty() ? "" : ", ") + plural(s.lengthened, "note", "notes") + " shorter than a hundredth lengthened to one";
    if (!what.empty()) r.report.push_back("MIDI channel " + std::to_string(channel) + ": " + what);
    if (cv.voices.empty()) continue;
    const int program = cv.voices.front().front().program;
    const auto chosen = o.patches.find(channel);
    const std::string patch = chosen != o.patches.end()        ? chosen->second
                              : channel == kPercussionChannel ? kPercussionPatch
                                                              : patchForProgram(program);
    if (auto change = g.program_change.find(channel); change != g.program_change.end() && chosen == o.patches.end())
      r.report.push_back("MIDI channel " + std::to_string(channel) + " changes to " +
                         programName(change->second.second) + " at " + seconds(change->second.first) +
                         ": the song keeps " + patch + " throughout");
    for (size_t v = 0; v < cv.voices.size(); ++v)
      song.push_back({patch,
                      "MIDI channel " + std::to_string(channel) + ", voice " + std::to_string(v + 1) +
                          (channel == kPercussionChannel ? ", percussion" : ", " + programName(program)),
                      std::move(cv.voices[v])});
  }
  r.score = scoreOf(o.source_name, song, end_cs);
  r.end_cs = end_cs;
  return r;
}

}  // namespace vorsel::midi
