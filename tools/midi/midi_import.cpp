// SPDX-License-Identifier: LGPL-2.1-or-later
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
  if (it != o.channel_voices.end()) return it->second;  // 0 leaves the channel out
  return o.voices > 0 ? o.voices : -1;
}

// A note's worth to the piece: one, and four more for each line it is on.
int worthOf(const Note& n) { return 1 + (n.top ? 4 : 0) + (n.bottom ? 4 : 0); }

// One MIDI channel's notes, and their split for each budget tried.
struct Part {
  int channel = 0;
  std::vector<Note> notes;
  int needed = 0, limit = 0;
  struct Split {
    std::vector<std::vector<Note>> voices;
    VoiceStats stats;
    long long worth = 0;  // of the notes kept, each shortened one a quarter less
  };
  std::map<int, Split> splits;
  Split& at(int budget) {
    auto it = splits.find(budget);
    if (it != splits.end()) return it->second;
    Split s;
    if (budget > 0) s.voices = splitVoices(notes, budget, s.stats, budget < needed);
    for (const auto& v : s.voices)
      for (const Note& n : v) s.worth += 4 * worthOf(n);
    s.worth -= s.stats.shortened;
    return splits.emplace(budget, std::move(s)).first->second;
  }
};

// The song's voices shared out: each step gives one more voice to the part
// whose next voice keeps the most, a part's first voice counting twice (so
// every part gets a voice before any gets a second, unless that second
// keeps more than twice as much: a chord part holding the piece's bass
// against a part of a few notes); a part's notes count, not how long they
// sound.
constexpr long long kFirstVoiceWeight = 2;
std::map<int, int> shareVoices(std::map<int, Part>& parts, int voices) {
  std::map<int, int> budget;
  for (auto& [channel, part] : parts) budget[channel] = 0;
  for (int total = 0; total < voices; ++total) {
    Part* best = nullptr;
    long long best_gain = 0;
    for (auto& [channel, part] : parts) {
      const int b = budget[channel];
      if (b >= part.limit) continue;
      const long long gain = part.at(b + 1).worth - part.at(b).worth;
      const long long weighed = b == 0 ? gain * kFirstVoiceWeight : gain;
      if (gain > 0 && (!best || weighed > best_gain)) best = &part, best_gain = weighed;
    }
    if (!best) break;
    ++budget[best->channel];
  }
  return budget;
}

std::string trackNameOf(const Track& t) {
  for (const Event& e : t.events)
    if (e.status == kMeta && e.meta_type == kMetaTrackName && !t.dataOf(e).empty()) {
      // Shown as a word of a message: control characters as blanks, and
      // no blanks at its end (names padded to a width are common).
      std::string name(t.dataOf(e).substr(0, 40));
      for (char& ch : name)
        if (uint8_t(ch) < 0x20 || uint8_t(ch) == 0x7F) ch = ' ';
      name.erase(name.find_last_not_of(' ') + 1);
      if (!name.empty()) return name;
    }
  return "";
}

// "MIDI channel 2, voice 1 (track 3, Flute)": the track when all the
// voice's notes come from one.
std::string labelOf(const File& file, int channel, size_t voice, const std::vector<Note>& notes) {
  std::string label = "MIDI channel " + std::to_string(channel) + ", voice " + std::to_string(voice + 1);
  if (notes.empty()) return label;
  const int track = notes.front().track;
  for (const Note& n : notes)
    if (n.track != track) return label;
  const std::string name = trackNameOf(file.tracks[size_t(track - 1)]);
  return label + " (track " + std::to_string(track) + (name.empty() ? "" : ", " + name) + ")";
}

// Merges each note into an earlier one of the same key that starts at the
// same hundredth, which then lasts as long as the longer; says how many.
size_t mergeUnisons(std::vector<Note>& notes, std::vector<std::string>& report, int channel) {
  std::map<std::pair<long long, int>, size_t> first;  // (start, key) -> the note kept
  std::vector<Note> kept;
  kept.reserve(notes.size());
  size_t merged = 0;
  for (const Note& n : notes) {
    auto [it, is_first] = first.try_emplace({n.start_cs, n.key}, kept.size());
    if (is_first) {
      kept.push_back(n);
      continue;
    }
    Note& into = kept[it->second];
    if (n.end_cs > into.end_cs) into.end_cs = n.end_cs, into.released = n.released;
    into.top = into.top || n.top;
    into.bottom = into.bottom || n.bottom;
    ++merged;
  }
  if (merged)
    report.push_back("MIDI channel " + std::to_string(channel) + ": " + plural(long(merged), "note", "notes") +
                     " in unison with one of the same key from the same moment merged into it");
  notes = std::move(kept);
  return merged;
}

// A channel's patch for the whole piece: that of the program at its first note.
struct ChannelPatch {
  Note first;
  std::string patch;
  bool chosen = false;  // by --patch
};

using ProgramChanges = std::map<int, std::pair<long long, int>>;

// "MIDI channel 2 changes to Flute at 3.00 s: the song keeps piano throughout",
// when the change is to another patch.
std::string changeLine(int channel, const ChannelPatch& c, const ProgramChanges& changes) {
  auto change = changes.find(channel);
  if (change == changes.end() || c.chosen || patchForProgram(change->second.second) == c.patch) return "";
  return "MIDI channel " + std::to_string(channel) + " changes to " + programName(change->second.second) + " at " +
         seconds(change->second.first) + ": the song keeps " + c.patch + " throughout";
}

// The song's voices of some of the piece's notes: each MIDI channel's notes
// split into voices, the kit's channels, and the nine voices shared out
// between them (see shareVoices); with `changes`, the program changes are
// said after their channel's voices.
Voiced voiceNotes(const std::vector<Note>& notes, const ImportOptions& o, const File& file,
                  const std::map<int, ChannelPatch>& patches, const ProgramChanges* changes) {
  Voiced out;
  std::map<int, Part> parts;
  for (const Note& n : notes) {
    Part& part = parts[n.channel];
    part.channel = n.channel;
    part.notes.push_back(n);
  }
  // Channel 10 on the kit's patches: its hits are merged by the kit.
  const bool to_kit = o.percussion && !o.patches.count(kPercussionChannel);
  auto measure = [&] {
    int pitched = 0;
    bool short_of_voices = false;
    for (auto& [channel, part] : parts) {
      VoiceStats unused;
      part.needed = int(splitVoices(part.notes, -1, unused).size());
      const int limit = voiceLimit(o, channel);
      part.limit = std::min({limit < 0 ? part.needed : limit, part.needed, kSongVoices});
      if (channel == kPercussionChannel && to_kit) continue;
      short_of_voices = short_of_voices || part.limit < part.needed;
      pitched += part.limit;
    }
    return short_of_voices || pitched > kSongVoices - (to_kit && parts.count(kPercussionChannel) ? 1 : 0);
  };
  // A unison (a second note of the same key from the same moment on the
  // same channel, as two parts written on one) sounds as the one note on
  // the chip: when the voices run short, it is merged into the longer note
  // rather than taking a voice that another part's note needs.
  if (measure()) {
    size_t merged = 0;
    for (auto& [channel, part] : parts)
      if (channel != kPercussionChannel || !to_kit) merged += mergeUnisons(part.notes, out.report, channel);
    if (merged) measure();
  }
  // The drums on their patches, with a budget of their own: two channels
  // while the pitched parts leave two, else one, so that no pitched note
  // is lost to them in a piece of at most nine voices.
  Kit kit;
  if (auto drums = parts.find(kPercussionChannel); to_kit && drums != parts.end()) {
    int pitched = 0;
    for (const auto& [channel, part] : parts)
      if (channel != kPercussionChannel) pitched += part.limit;
    const int limit = voiceLimit(o, kPercussionChannel);
    const int channels = limit >= 0 ? std::min(limit, 3) : pitched <= kSongVoices - 2 ? 2 : 1;
    if (channels > 0) kit = kitVoices(drums->second.notes, channels);
    parts.erase(drums);
    if (kit.unknown)
      out.report.push_back("MIDI channel 10: " + plural(kit.unknown, "hit", "hits") + " of keys with no drum sound left out");
    if (kit.merged)
      out.report.push_back("MIDI channel 10: " + plural(kit.merged, "hit", "hits") + " merged with one at the same moment");
  }
  const std::map<int, int> budget = shareVoices(parts, kSongVoices - int(kit.voices.size()));

  for (auto& [channel, part] : parts) {
    Part::Split& split = part.at(budget.at(channel));
    const VoiceStats& s = split.stats;
    std::string what;
    if (int(split.voices.size()) < part.needed)
      what = plural(part.needed, "voice", "voices") + " at once, " +
             (split.voices.empty() ? std::string("none") : std::to_string(split.voices.size())) + " taken";
    if (split.voices.empty()) {
      what += ": " + plural(int(part.notes.size()), "note", "notes") + " dropped";
    } else {
      if (s.dropped) what += (what.empty() ? "" : ": ") + plural(s.dropped, "note", "notes") + " dropped (" + seconds(s.dropped_cs) + ")";
      if (s.shortened) what += (what.empty() ? "" : s.dropped ? ", " : ": ") + plural(s.shortened, "note", "notes") + " shortened (" + seconds(s.shortened_cs) + ")";
      if (s.lengthened) what += (what.empty() ? "" : ", ") + plural(s.lengthened, "note", "notes") + " shorter than a hundredth lengthened to one";
    }
    if (!what.empty()) out.report.push_back("MIDI channel " + std::to_string(channel) + ": " + what);
    out.dropped += split.voices.empty() ? part.notes.size() : size_t(s.dropped);
    if (split.voices.empty()) continue;
    const ChannelPatch& c = patches.at(channel);
    if (changes)
      if (std::string line = changeLine(channel, c, *changes); !line.empty()) out.report.push_back(std::move(line));
    const int program = c.first.program;
    for (size_t v = 0; v < split.voices.size(); ++v) {
      std::string label = labelOf(file, channel, v, split.voices[v]);
      out.voices.push_back({c.patch,
                            "MIDI channel " + std::to_string(channel) + ", voice " + std::to_string(v + 1) +
                                (channel == kPercussionChannel ? ", percussion" : ", " + programName(program)),
                            std::move(split.voices[v]), std::move(label)});
    }
  }
  for (SongVoice& v : kit.voices) out.voices.push_back(std::move(v));
  return out;
}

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

  // Voices by role: the lines over every pitched note, then the song's
  // nine voices shared out by what each keeps (see shareVoices).
  {
    std::vector<Note> pitched;
    for (const Note& n : g.notes)
      if (n.channel != kPercussionChannel) pitched.push_back(n);
    markLines(pitched);
    size_t k = 0;
    for (Note& n : g.notes)
      if (n.channel != kPercussionChannel) n = pitched[k++];
  }
  r.notes_taken = g.notes.size();
  // Each channel's patch, from the program at its first note, for the whole piece.
  std::map<int, ChannelPatch> patches;
  for (const Note& n : g.notes) {
    auto it = patches.find(n.channel);
    if (it != patches.end() && (it->second.first.start_cs < n.start_cs ||
                                (it->second.first.start_cs == n.start_cs && it->second.first.key >= n.key)))
      continue;
    const auto chosen = o.patches.find(n.channel);
    ChannelPatch c{n, chosen != o.patches.end()          ? chosen->second
                      : n.channel == kPercussionChannel ? std::string(kPercussionPatch)
                                                        : patchForProgram(n.program),
                   chosen != o.patches.end()};
    patches.insert_or_assign(n.channel, c);
  }
  Voiced voiced = voiceNotes(g.notes, o, file, patches, &g.program_change);
  if (voiced.voices.empty()) {
    r.report.insert(r.report.end(), voiced.report.begin(), voiced.report.end());
    r.error = "no notes to play: every note taken was left out (see above)";
    return r;
  }
  if (o.split) {
    const Voicer voicer = [&](const std::vector<Note>& notes) { return voiceNotes(notes, o, file, patches, nullptr); };
    Split split = splitSong(g.notes, voicer, file, o.source_name, end_cs);
    if (!split.error.empty()) {
      r.report.insert(r.report.end(), voiced.report.begin(), voiced.report.end());
      r.error = split.error + " (" + split.why + ")";
      return r;
    }
    r.end_cs = end_cs;
    r.score = split.songs.front().score;
    if (split.songs.size() == 1) {
      r.report.insert(r.report.end(), voiced.report.begin(), voiced.report.end());
      r.notes_kept = split.songs.front().notes;
      r.report.push_back("the piece fits one song: not split");
      return r;
    }
    // The program changes are the piece's; what gave way in each song's voices is the song's.
    for (const auto& [channel, c] : patches)
      if (std::string line = changeLine(channel, c, g.program_change); !line.empty()) r.report.push_back(std::move(line));
    int held = 0;
    for (const SplitSong& part : split.songs) held += part.held;
    r.report.push_back(split.why + "; written as " + std::to_string(split.songs.size()) +
                       " songs, cut at bar lines");
    if (held) r.report.push_back(plural(held, "note", "notes") + " still sounding at a cut end there");
    for (size_t k = 0; k < split.songs.size(); ++k) {
      const SplitSong& part = split.songs[k];
      r.notes_kept += part.notes;
      for (const std::string& line : part.report)
        r.report.push_back("song " + std::to_string(k + 1) + " (bars " + std::to_string(part.first_bar) + " to " +
                           std::to_string(part.end_bar - 1) + "): " + line);
    }
    r.songs = std::move(split.songs);
    return r;
  }
  r.report.insert(r.report.end(), voiced.report.begin(), voiced.report.end());
  Fitted fitted = fitSong(std::move(voiced.voices), o.source_name, end_cs);
  for (const SongVoice& v : fitted.voices) r.notes_kept += v.notes.size();
  r.report.insert(r.report.end(), fitted.report.begin(), fitted.report.end());
  r.score = std::move(fitted.score.text);
  r.end_cs = end_cs;
  return r;
}

}  // namespace vorsel::midi
