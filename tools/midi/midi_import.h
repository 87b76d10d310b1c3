// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// A Standard MIDI File to a score. MIDI has sixteen polyphonic channels, a
// song at most nine monophonic ones: each MIDI channel's notes are split into
// monophonic voices, and each voice becomes a song channel with the built-in
// patch of the channel's General MIDI program. What does not fit is dropped
// or shortened and said in the report.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "song/song_file.h"
#include "tools/midi/midi_file.h"

namespace vorsel::midi {

struct ImportOptions {
  std::vector<int> channels;  // MIDI channels (1-16) taken; empty: all, 10 only with percussion
  std::vector<int> tracks;    // tracks (from 1) taken; empty: all
  int voices = 0;             // at most this many song channels for each MIDI channel; 0: no limit
  std::map<int, int> channel_voices;      // the same, for one MIDI channel
  bool percussion = false;                // take channel 10, played on kPercussionPatch
  std::map<int, std::string> patches;     // MIDI channel -> a built-in patch's name
  bool split = false;                     // a piece too long for one song: consecutive songs, not thinned
  std::string source_name = "song.mid";   // named in the score's first line
};

// One of the songs a piece is split into: bars first_bar to end_bar - 1
// (counted from 1), from start_cs to end_cs of the piece.
struct SplitSong {
  std::string score;
  uint64_t first_bar = 0, end_bar = 0;
  long long start_cs = 0, end_cs = 0;
  size_t notes = 0;
  int held = 0;  // notes still sounding at its end, which end there
  std::vector<std::string> report;  // what gave way in sharing its voices out
};

struct ImportResult {
  std::optional<std::string> score;  // empty on an error; split: the first song's
  std::vector<SplitSong> songs;      // split into two or more: each of them
  std::string error;
  std::vector<std::string> report;   // what was left out, dropped, shortened, moved or mended
  long long end_cs = 0;              // the song's length
  size_t notes_taken = 0, notes_kept = 0;  // of the channels and tracks taken; in the song
};

ImportResult importMidi(const File& file, const ImportOptions& options);

// ---- the parts, for the tests ----

// A note as the file gives it, its times in hundredths of a second through
// the tempo map.
struct Note {
  int channel = 0, key = 0, track = 0, program = 0;
  long long start_cs = 0, end_cs = 0;
  double start_ms = 0;   // unrounded, the time the player aims at
  bool released = true;  // false: its track ended before its note-off
  // The highest or lowest note sounding at some moment (of every pitched
  // channel taken): the melody's and the bass's lines, kept first.
  bool top = false, bottom = false;
};

struct VoiceStats {
  int dropped = 0, shortened = 0, lengthened = 0;
  long long dropped_cs = 0, shortened_cs = 0;
};

// Splits one channel's notes (any order) into at most budget monophonic
// voices (budget < 0: as many as needed), each in time order; by_role, the
// notes of the lines (Note::top, bottom) first when voices run short.
std::vector<std::vector<Note>> splitVoices(std::vector<Note> notes, int budget, VoiceStats& stats,
                                           bool by_role = false);

// A song channel to be: its patch, a comment for the score, its notes, and
// its name in the file's terms for the messages.
struct SongVoice {
  std::string patch, comment;
  std::vector<Note> notes;
  std::string label;  // "MIDI channel 2, voice 1 (track 3, Flute)"
  bool drums = false;  // a channel of the kit: when rows run short, worth less than any pitched voice
};

// The exact score of the voices, channel 1 first, with the song's end at
// end_cs: each entry placed so that the player keys each note on within a
// few milliseconds of its start_ms (sparing: within 5, in fewer entries),
// and how many entries each channel takes.
struct WrittenScore {
  std::string text;
  std::vector<size_t> entries;
  std::vector<double> full_ms;  // the file's time of each channel's first note past the song's rows; -1: none
};
WrittenScore writeScore(const std::string& source_name, const std::vector<SongVoice>& voices, long long end_cs,
                        bool sparing);

// The voices that fit the song's rows, with their score (see midi_fit.cpp
// for what gives way first), and what gave way.
struct Fitted {
  std::vector<SongVoice> voices;
  WrittenScore score;
  std::vector<std::string> report;
};
Fitted fitSong(std::vector<SongVoice> voices, const std::string& source_name, long long end_cs);

// Why a sparing score does not fit, in the piece's terms: "the piece does
// not fit one song: LABEL needs N rows, a song of C channels holds R, and
// runs out of them at T s of the piece's E s".
std::string rowLimitText(const std::vector<SongVoice>& voices, const WrittenScore& sparing, long long end_cs);

// Channel 10's hits as the kit's song channels, one to three (see
// midi_drums.cpp), each monophonic and on a percussion patch.
struct Kit {
  std::vector<SongVoice> voices;
  int unknown = 0, merged = 0;  // hits of keys with no drum sound; hits merged with one at the same time
};
Kit kitVoices(const std::vector<Note>& hits, int channels);

// Marks the notes of the highest and lowest lines (Note::top, bottom).
void markLines(std::vector<Note>& notes);

// The file's bar lines, by its time signatures (4/4 until the first; a
// change within a bar starts a new one); an SMPTE file's bars are its
// seconds. Bars are counted from 0 here.
class BarLines {
 public:
  explicit BarLines(const File& file);
  uint64_t barAt(uint64_t tick) const;  // the bar a tick falls in
  uint64_t tickOf(uint64_t bar) const;  // where a bar starts
  double ms(uint64_t bar) const;        // the same, in milliseconds through the tempo map

 private:
  struct Meter {
    uint64_t tick, bar, length;  // from tick (the start of bar) on, bars of length ticks
  };
  std::vector<Meter> meters_;
  TempoMap tempo_;
};

// The song voices of some of the piece's notes (its own voices shared out
// among them), and what gave way.
struct Voiced {
  std::vector<SongVoice> voices;
  std::vector<std::string> report;
  size_t dropped = 0;  // pitched notes for which no voice was free
};
using Voicer = std::function<Voiced(const std::vector<Note>& notes)>;

// The notes as consecutive songs cut at bar lines, each holding as many
// bars as fit its rows, each with the voices the voicer gives its notes.
struct Split {
  std::vector<SplitSong> songs;
  std::string error;
  std::string why;  // why the piece does not fit one song (rowLimitText), when it does not
};
constexpr size_t kMostSplitSongs = 64;
Split splitSong(const std::vector<Note>& notes, const Voicer& voicer, const File& file,
                const std::string& source_name, long long end_cs);

// "C#4": scientific pitch, MIDI key 60 is C4.
std::string keyName(int key);

constexpr int kLowestKey = 13, kHighestKey = 108;  // C#0 and C8, the chip's blocks 0 to 7
constexpr int kSongVoices = 9;
// The most notes an import takes: eight times what one song can play, so
// that a piece cut into songs or thinned to one is never refused, while a
// file of millions of notes is refused at once, within bounded memory.
constexpr size_t kMostNotes = size_t(1) << 18;                       // the chip's channels
constexpr long long kLongestNoteCs = 32767;          // a 16-bit length
// The longest song: a single channel of 32767 entries, every other one a rest.
constexpr long long kLongestSongCs = 32767LL * (kMaxNoteStreamEntries / 2 / 2);

}  // namespace vorsel::midi
