// SPDX-License-Identifier: LGPL-2.1-or-later
// MIDI files to songs: fixtures built here byte by byte, imported, compiled
// and played by the whole program; the notes that reach the chip are checked
// against the file's notes, and the report against what had to give way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "midi_fixture.h"
#include "test_support.h"
#include "tools/compose/compose.h"
#include "tools/midi/gm_patches.h"
#include "tools/midi/midi_import.h"

namespace vorsel::testing {
namespace {

using midi::ImportOptions;

struct MidiCase {
  const char* name;
  std::vector<uint8_t> file;
  ImportOptions options;
  std::vector<ExpectedNote> expected;  // what the chip should key on
  std::vector<std::string> report;     // lines of the report, in part, in any order
};

// Quarter notes of 480 ticks at the default 120 a minute: 500 ms each.
constexpr uint16_t kTpq = 480;

std::vector<MidiCase> cases() {
  std::vector<MidiCase> t;
  {
    // The tempo doubles after two quarters, in the first track; the notes
    // are in the second.
    SmfTrack tempo;
    tempo.tempo(0, 500000).tempo(960, 250000).end(0);
    SmfTrack notes;
    for (int k = 0; k < 6; ++k) notes.on(0, 1, 60 + k).off(480, 1, 60 + k);
    notes.end(0);
    t.push_back({"tempo changes", smf(1, kTpq, {tempo, notes}), {},
                 {{60, 0}, {61, 500}, {62, 1000}, {63, 1250}, {64, 1500}, {65, 1750}}, {}});
  }
  {
    // C4 for a second, E4 from half way for a second: two voices.
    SmfTrack tr;
    tr.on(0, 1, 60).on(480, 1, 64).off(480, 1, 60).off(480, 1, 64).end(0);
    t.push_back({"overlapping notes on one channel", smf(0, kTpq, {tr}), {}, {{60, 0}, {64, 500}}, {}});
  }
  {
    // Twelve keys at once: nine voices, the top and the bass kept, the
    // three lowest inner notes dropped.
    SmfTrack tr;
    for (int k = 0; k < 12; ++k) tr.on(0, 1, 48 + 2 * k);
    for (int k = 0; k < 12; ++k) tr.off(k == 0 ? 960 : 0, 1, 48 + 2 * k);
    tr.end(0);
    std::vector<ExpectedNote> top = {{48, 0}};
    for (int k = 4; k < 12; ++k) top.push_back({48 + 2 * k, 0});
    t.push_back({"a chord wider than the nine voices", smf(0, kTpq, {tr}), {}, top,
                 {"MIDI channel 1: 12 voices at once, 9 taken: 3 notes dropped (3.00 s)"}});
  }
  {
    // Four keys at once with two voices for the channel: the top and the
    // bass; then a note that takes over the voice of one still sounding.
    SmfTrack tr;
    for (int k : {60, 64, 67, 72}) tr.on(0, 1, k);
    tr.on(480, 1, 50);
    for (int k : {60, 64, 67, 72}) tr.off(k == 60 ? 480 : 0, 1, k);
    tr.off(0, 1, 50).end(0);
    ImportOptions two;
    two.voices = 2;
    t.push_back({"a chord wider than the channel's voices", smf(0, kTpq, {tr}), two, {{72, 0}, {60, 0}, {50, 500}},
                 {"MIDI channel 1: 5 voices at once, 2 taken: 2 notes dropped (2.00 s), 1 note shortened (0.50 s)"}});
  }
  {
    // Running status throughout, note-offs as note-ons of velocity 0.
    SmfTrack tr;
    tr.on(0, 1, 60).data(240, 60, 0).data(0, 62, 100).data(240, 62, 0).data(0, 64, 100).data(480, 64, 0).end(0);
    t.push_back({"running status", smf(0, kTpq, {tr}), {}, {{60, 0}, {62, 250}, {64, 500}}, {}});
  }
  {
    // Format 0: two channels in one track.
    SmfTrack tr;
    tr.program(0, 1, 40).program(0, 2, 32).on(0, 1, 72).on(0, 2, 36).off(480, 1, 72).on(0, 1, 74).off(480, 1, 74).off(0, 2, 36).end(0);
    t.push_back({"format 0", smf(0, kTpq, {tr}), {}, {{72, 0}, {36, 0}, {74, 500}}, {}});
  }
  {
    // Format 1: a conductor track and two more, one channel each.
    SmfTrack conductor, a, b;
    conductor.name(0, "tune").tempo(0, 600000).end(0);
    a.on(0, 3, 67).off(480, 3, 67).on(0, 3, 69).off(480, 3, 69).end(0);
    b.on(240, 4, 43).off(480, 4, 43).end(240);
    t.push_back({"format 1", smf(1, kTpq, {conductor, a, b}), {}, {{67, 0}, {43, 300}, {69, 600}}, {}});
  }
  {
    // Only the third track is taken; the tempo of the first still holds.
    SmfTrack conductor, a, b;
    conductor.tempo(0, 600000).end(0);
    a.on(0, 3, 67).off(480, 3, 67).on(0, 3, 69).off(480, 3, 69).end(0);
    b.on(240, 4, 43).off(480, 4, 43).end(240);
    ImportOptions third;
    third.tracks = {3};
    t.push_back({"one track taken", smf(1, kTpq, {conductor, a, b}), third, {{43, 300}},
                 {"MIDI channel 3: 2 notes left out"}});
  }
  {
    // Two triads a second long; channel 2 is given one voice: its lowest
    // note, the piece's bass, rather than its top, an inner voice of the piece.
    SmfTrack tr;
    for (int k : {60, 64, 67}) tr.on(0, 1, k);
    for (int k : {48, 52, 55}) tr.on(0, 2, k);
    for (int k : {60, 64, 67}) tr.off(k == 60 ? 960 : 0, 1, k);
    for (int k : {48, 52, 55}) tr.off(0, 2, k);
    tr.end(0);
    ImportOptions one;
    one.channel_voices = {{2, 1}};
    t.push_back({"one voice for one channel", smf(0, kTpq, {tr}), one, {{60, 0}, {64, 0}, {67, 0}, {48, 0}},
                 {"MIDI channel 2: 3 voices at once, 1 taken: 2 notes dropped (2.00 s)"}});
  }
  {
    // Five keys on each of two channels, ten voices: each voice keeps one
    // note, and the last one shared out, an inner voice of channel 2's
    // chord, gives way; both chords keep their top and their bass.
    SmfTrack tr;
    for (int k = 0; k < 5; ++k) tr.on(0, 1, 60 + k).on(0, 2, 40 + k);
    for (int k = 0; k < 5; ++k) tr.off(k == 0 ? 480 : 0, 2, 40 + k);
    for (int k = 0; k < 5; ++k) tr.off(k == 0 ? 480 : 0, 1, 60 + k);
    tr.end(0);
    t.push_back({"two chords wider than the nine voices together", smf(0, kTpq, {tr}), {},
                 {{60, 0}, {61, 0}, {62, 0}, {63, 0}, {64, 0}, {40, 0}, {42, 0}, {43, 0}, {44, 0}},
                 {"MIDI channel 2: 5 voices at once, 4 taken: 1 note dropped (0.50 s)"}});
  }
  {
    // The file ends without an end-of-track event.
    SmfTrack tr;
    tr.on(0, 1, 65).off(480, 1, 65).on(0, 1, 67).off(480, 1, 67);
    t.push_back({"no end-of-track", smf(0, kTpq, {tr}), {}, {{65, 0}, {67, 500}},
                 {"track 1 has no end-of-track event: it ends with its data"}});
  }
  {
    // A note whose note-off comes at the same tick still sounds.
    SmfTrack tr;
    tr.on(0, 1, 60).off(0, 1, 60).on(480, 1, 62).off(480, 1, 62).end(0);
    t.push_back({"a zero-length note", smf(0, kTpq, {tr}), {}, {{60, 0}, {62, 500}},
                 {"MIDI channel 1: 1 note shorter than a hundredth lengthened to one"}});
  }
  {
    // Keys 5 and 120 are outside the chip's blocks: an octave up and down.
    SmfTrack tr;
    tr.on(0, 1, 5).off(480, 1, 5).on(0, 1, 120).off(480, 1, 120).on(0, 1, 108).off(480, 1, 108).end(0);
    t.push_back({"notes outside the octave range", smf(0, kTpq, {tr}), {}, {{17, 0}, {108, 500}, {108, 1000}},
                 {"2 notes outside C#0 to C8 moved by octaves into it"}});
  }
  {
    // 25 frames a second of 40 ticks: a tick is a millisecond.
    SmfTrack tr;
    tr.tempo(0, 250000).on(0, 1, 60).off(700, 1, 60).on(0, 1, 61).off(700, 1, 61).end(0);
    t.push_back({"SMPTE time", smf(0, uint16_t(0xE7 << 8 | 40), {tr}), {}, {{60, 0}, {61, 700}}, {}});
  }
  {
    // Drums are left out unless asked for.
    SmfTrack tr;
    tr.on(0, 1, 60).on(0, 10, 36).off(480, 10, 36).off(0, 1, 60).end(0);
    t.push_back({"percussion left out", smf(0, kTpq, {tr}), {}, {{60, 0}},
                 {"MIDI channel 10: 1 note left out (percussion; --percussion takes it)"}});
    ImportOptions drums;
    drums.percussion = true;
    t.push_back({"percussion taken", smf(0, kTpq, {tr}), drums, {{60, 0}, {36, 0}}, {}});
    ImportOptions only;
    only.channels = {10};
    t.push_back({"one channel taken", smf(0, kTpq, {tr}), only, {{36, 0}}, {"MIDI channel 1: 1 note left out"}});
  }
  {
    // Played legato: each note overlaps the next by 20 ms, one voice.
    SmfTrack tr;
    tr.on(0, 1, 60).on(480, 1, 62).off(19, 1, 60).on(461, 1, 64).off(19, 1, 62).off(461, 1, 64).end(0);
    t.push_back({"legato overlaps", smf(0, kTpq, {tr}), {}, {{60, 0}, {62, 500}, {64, 1000}},
                 {"MIDI channel 1: 2 notes shortened (0.04 s)"}});
  }
  return t;
}

TEST(MidiImport, EachFixturePlaysItsNotesOnTheChipAndReportsWhatGaveWay) {
  double worst = 0;
  for (const MidiCase& c : cases()) {
    SCOPED_TRACE(c.name);
    const midi::ReadResult read = midi::readFile(c.file);
    ASSERT_TRUE(read.file) << read.error;
    const midi::ImportResult imported = midi::importMidi(*read.file, c.options);
    ASSERT_TRUE(imported.score) << imported.error;
    std::vector<std::string> report = read.warnings;
    report.insert(report.end(), imported.report.begin(), imported.report.end());
    for (const std::string& line : c.report)
      EXPECT_NE(std::find(report.begin(), report.end(), line), report.end())
          << "missing from the report: " << line << "\nreport:\n" << joined(report);
    if (c.report.empty()) {
      EXPECT_TRUE(report.empty()) << joined(report);
    }

    const std::vector<PlayedKey> played = playScore(*imported.score);
    worst = std::max(worst, expectSameNotes(played, c.expected, kImportToleranceMs));
  }
  std::printf("largest key-on difference from the files: %.2f ms\n", worst);
}

// The songs guide's table of General MIDI programs: program (from 1) ->
// patch, from rows like "| 17–22, 24 organs and accordions | `organ` |".
std::map<int, std::string> guideProgramTable() {
  std::ifstream in(std::string(VORSEL_SOURCE_DIR) + "/songs/README.md");
  std::map<int, std::string> table;
  const std::regex row("^\\| (.*) \\| `([a-z]+)` \\|$"), item("^ *([0-9]+)(–([0-9]+))?");
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (!std::regex_match(line, m, row)) continue;
    std::stringstream items(std::regex_replace(m[1].str(), std::regex(","), ";"));
    for (std::string it; std::getline(items, it, ';');) {
      std::smatch r;
      if (!std::regex_search(it, r, item)) continue;
      const int low = std::stoi(r[1]), high = r[3].matched ? std::stoi(r[3]) : low;
      for (int p = low; p <= high; ++p) EXPECT_TRUE(table.emplace(p, m[2]).second) << "program " << p << " twice";
    }
  }
  return table;
}

std::vector<int> fields(const Instrument& i) {
  return {i.carrierCharacter,   i.carrierLevel,   i.carrierAttackDecay,   i.carrierSustainRelease,
          i.modulatorCharacter, i.modulatorLevel, i.modulatorAttackDecay, i.modulatorSustainRelease};
}

TEST(MidiImport, EachChannelPlaysThePatchTheSongsGuideGivesItsProgramOrTheOneChosen) {
  const std::map<int, std::string> table = guideProgramTable();
  ASSERT_EQ(table.size(), 128u);
  EXPECT_EQ(table.begin()->first, 1);
  for (const auto& [program, patch] : table) EXPECT_EQ(midi::patchForProgram(program - 1), patch) << "program " << program;

  // A violin (41), a piccolo (73) played as the bell, and a snare.
  SmfTrack tr;
  tr.program(0, 1, 40).program(0, 2, 72).on(0, 1, 67).on(0, 2, 79).on(0, 10, 38);
  tr.off(480, 1, 67).off(0, 2, 79).off(0, 10, 38).end(0);
  ImportOptions o;
  o.percussion = true;
  o.patches = {{2, "bell"}};
  const midi::ImportResult imported = midi::importMidi(*midi::readFile(smf(0, kTpq, {tr})).file, o);
  ASSERT_TRUE(imported.score) << imported.error;
  const compose::CompileResult compiled = compose::compileScore(*imported.score, "patches.vsc");
  ASSERT_TRUE(compiled.ok());
  const std::vector<Instrument>& instruments = compiled.compiled->song.instruments;
  ASSERT_GE(instruments.size(), 3u);
  const char* wanted[] = {table.at(41).c_str(), "bell", "snare"};
  for (size_t c = 0; c < 3; ++c)
    EXPECT_EQ(fields(instruments[c]), fields(compose::findPatch(wanted[c])->instrument)) << "channel " << c + 1;
}

TEST(MidiImport, AChannelTheModelOfThePlayerDidNotReachIsWrittenOutToTheEnd) {
  // Days of rests: the player's clock (a 32-bit real) counts them in
  // steps of several milliseconds, so one channel reaches the end of the
  // song while another still waits. Its rests are written on from where
  // they end, not again and again from where the model left it.
  SmfTrack tr;
  tr.tempo(0, 1000000).on(0, 1, 60).off(kTpq, 1, 60).on(199000 * kTpq, 2, 62).off(kTpq, 2, 62).end(0);
  const midi::ImportResult r = midi::importMidi(*midi::readFile(smf(0, kTpq, {tr})).file, {});
  ASSERT_TRUE(r.score) << r.error;
  EXPECT_EQ(r.end_cs, 19900200);  // 199002 s
  // Channel 2 rests up to its note and keys it on; channel 1 ends the song.
  EXPECT_NE(r.score->find(" D4"), std::string::npos);
  EXPECT_NE(r.score->find(" end"), std::string::npos);
}

TEST(MidiImport, ABadFileIsRefusedWithTheReason) {
  SmfTrack good;
  good.on(0, 1, 60).off(480, 1, 60).end(0);
  std::vector<uint8_t> vlq = smf(0, kTpq, {SmfTrack().raw({0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 100})});
  std::vector<uint8_t> running = smf(0, kTpq, {SmfTrack().raw({0x00, 60, 100})});
  std::vector<uint8_t> format2 = smf(0, kTpq, {good});
  format2[9] = 2;
  std::vector<uint8_t> cut = smf(0, kTpq, {good});
  cut.resize(cut.size() - 6);  // the chunk claims more than the file holds
  std::vector<uint8_t> long_meta = smf(0, kTpq, {SmfTrack().raw({0x00, 0xFF, 0x01, 0x8F, 0xFF, 0xFF, 0x7F, 'a'})});
  const struct {
    std::vector<uint8_t> bytes;
    std::string error;
  } bad[] = {
      {{'R', 'I', 'F', 'F', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "not a Standard MIDI File"},
      {vlq, "track 1 has a variable-length number of more than four bytes (at byte 22)"},
      {running, "track 1 has a data byte where an event's status belongs"},
      {format2, "format 2 (independent sequences) is not read"},
      {cut, "track 1 ends inside a channel message"},
      {long_meta, "track 1 has an event of 33554431 bytes, more than the track holds"},
  };
  for (const auto& b : bad) {
    const midi::ReadResult r = midi::readFile(b.bytes);
    EXPECT_FALSE(r.file);
    EXPECT_NE(r.error.find(b.error), std::string::npos) << r.error;
  }
}

// Files past the reader's and the importer's limits are refused at once,
// before they take memory in proportion to their size; one at the limit
// imports.
TEST(MidiImport, AFileLargerThanTheImporterTakesIsRefusedWithTheLimit) {
  auto shortNotes = [](size_t notes) {
    SmfTrack tr;
    tr.on(0, 1, 60);
    for (size_t k = 0; k + 1 < notes; ++k) tr.data(1, int(60 + k % 12), 0).data(0, int(60 + (k + 1) % 12), 100);
    return smf(0, kTpq, {tr.data(1, 60 + int((notes - 1) % 12), 0).end(0)});
  };
  std::vector<uint8_t> huge = smf(0, kTpq, {SmfTrack().end(0)});
  huge.resize(midi::kLargestFileBytes + 1);
  const midi::ReadResult too_big = midi::readFile(huge);
  EXPECT_FALSE(too_big.file);
  EXPECT_EQ(too_big.error, "the file has 16777217 bytes, more than vorsel-compose reads (16777216)");

  const midi::ReadResult too_many_events = midi::readFile(shortNotes(midi::kMostEvents / 2 + 1));
  EXPECT_FALSE(too_many_events.file);
  EXPECT_NE(too_many_events.error.find("makes the file hold more than 1048576 events"), std::string::npos)
      << too_many_events.error;

  const midi::ReadResult many_notes = midi::readFile(shortNotes(midi::kMostNotes + 1));
  ASSERT_TRUE(many_notes.file) << many_notes.error;
  const midi::ImportResult refused = midi::importMidi(*many_notes.file, {});
  EXPECT_FALSE(refused.score);
  EXPECT_EQ(refused.error,
            "the file has more than 262144 notes to take, more than vorsel-compose imports (a song holds at most "
            "32767 entries); --channels or --tracks take fewer");
  const midi::ImportResult at_limit = midi::importMidi(*midi::readFile(shortNotes(midi::kMostNotes)).file, {});
  EXPECT_TRUE(at_limit.error.find("more than") == std::string::npos) << at_limit.error;
}

TEST(MidiImport, LengthsTheSongCannotHoldAreRefusedOrSplit) {
  // A rest of 400 s is split into rests a song can hold; a note of 400 s
  // is refused.
  SmfTrack rest;
  rest.tempo(0, 1000000).on(400 * kTpq, 1, 60).off(kTpq, 1, 60).end(0);
  const midi::ImportResult ok = midi::importMidi(*midi::readFile(smf(0, kTpq, {rest})).file, {});
  ASSERT_TRUE(ok.score) << ok.error;
  EXPECT_NE(ok.score->find(" r:32767 r:723"), std::string::npos) << *ok.score;
  EXPECT_TRUE(compose::compileScore(*ok.score, "rest.vsc").ok());

  SmfTrack note;
  note.tempo(0, 1000000).on(kTpq, 1, 60).off(400 * kTpq, 1, 60).end(0);
  const midi::ImportResult long_note = midi::importMidi(*midi::readFile(smf(0, kTpq, {note})).file, {});
  EXPECT_FALSE(long_note.score);
  EXPECT_EQ(long_note.error, "the C4 of MIDI channel 1 at 1.00 s lasts 400.00 s: a note of a song lasts at most 327.67 s");

}

// The notes of the file the model of the player keys on, by channel: the
// key and the start within a few milliseconds.
struct Kept {
  size_t notes = 0, kept = 0;
  double share() const { return notes ? double(kept) / double(notes) : 1.0; }
};
std::map<int, Kept> keptByChannel(const std::vector<midi::Note>& file, const midi::Played& played) {
  std::multimap<int, double> on;  // key -> ms
  for (const midi::PlayedNote& n : played.notes) on.emplace(n.key, n.on_ms);
  std::map<int, Kept> out;
  for (const midi::Note& n : file) {
    Kept& k = out[n.channel];
    ++k.notes;
    auto [from, to] = on.equal_range(n.key);
    for (auto it = from; it != to; ++it)
      if (std::abs(it->second - n.start_ms) <= 5.0) {
        ++k.kept;
        on.erase(it);
        break;
      }
  }
  return out;
}

// An eighth-note melody over a bass of short quarter notes, with two inner
// parts of two-note chords held a bar each: a few minutes make more entries
// than a song of its six voices holds.
struct LongPiece {
  std::vector<uint8_t> bytes;
  std::vector<midi::Note> notes;  // as the file gives them (an eighth is 250 ms)
};
// With passages: three-note chords held a bar, on MIDI channel 5 in the
// first half and on channel 6 in the second, so that each half needs nine
// voices and the whole piece twelve.
LongPiece longDensePiece(int bars, int beats_in_a_bar = 4, bool passages = false) {
  LongPiece p;
  SmfTrack tr;
  auto passage = [&](bool on, int bar) {
    if (!passages) return;
    const int ch = bar < bars / 2 ? 5 : 6;
    for (int k : {0, 3, 7}) {
      const int key = 45 + k + bar % 2;
      if (on) p.notes.push_back({ch, key, 1, 0, 0, 0, bar * 2000.0});
      on ? tr.on(0, ch, key) : tr.off(0, ch, key);
    }
  };
  // The file's bars: the music's pattern still repeats every 2 s.
  if (beats_in_a_bar != 4) tr.raw({0x00, 0xFF, 0x58, 4, uint8_t(beats_in_a_bar), 2, 24, 8});
  auto chord = [&](bool on, int bar) {
    for (int ch : {3, 4})
      for (int k : {0, 4}) {
        const int key = (ch == 3 ? 64 : 55) + k + bar % 3;
        if (on) p.notes.push_back({ch, key, 1, 0, 0, 0, bar * 2000.0});
        on ? tr.on(0, ch, key) : tr.off(0, ch, key);
      }
  };
  for (int bar = 0; bar < bars; ++bar) {
    chord(true, bar);
    passage(true, bar);
    for (int step = 0; step < 8; ++step) {
      const int melody = 72 + (step * 5 + bar) % 12, bass = 36 + (step * 7 + bar) % 10;
      const double ms = (bar * 8 + step) * 250.0;
      if (step % 2 == 0) {
        tr.on(0, 2, bass).on(0, 1, melody).off(48, 2, bass).off(192, 1, melody);
        p.notes.push_back({2, bass, 1, 0, 0, 0, ms});
      } else {
        tr.on(0, 1, melody).off(240, 1, melody);
      }
      p.notes.push_back({1, melody, 1, 0, 0, 0, ms});
    }
    chord(false, bar);
    passage(false, bar);
  }
  p.bytes = smf(0, kTpq, {tr.end(0)});
  return p;
}

TEST(MidiImport, APieceTooLongForOneSongImportsWholeKeepingItsMelodyAndItsBass) {
  // 200 bars of 2 s: 1600 melody notes, 800 bass notes, 400 chords.
  const LongPiece piece = longDensePiece(200);
  const midi::ImportResult r = midi::importMidi(*midi::readFile(piece.bytes).file, {});
  ASSERT_TRUE(r.score) << r.error;
  EXPECT_EQ(r.end_cs, 40000);
  const compose::CompileResult compiled = compose::compileScore(*r.score, "long.vsc");
  ASSERT_TRUE(compiled.ok()) << joined(r.report);
  const midi::Played played = midi::playOnce(compiled.compiled->song);
  EXPECT_NEAR(played.end_ms, 400000.0, 100.0) << "the song lasts the whole piece";
  const std::map<int, Kept> kept = keptByChannel(piece.notes, played);
  EXPECT_GE(kept.at(1).share(), 0.95) << "the melody\n" << joined(r.report);
  EXPECT_GE(kept.at(2).share(), 0.90) << "the bass";
  // Inner voices of the chords gave way, said in the file's terms.
  ASSERT_FALSE(r.report.empty());
  // The row limit in the piece's terms first, naming the part that runs out
  // of rows, when, and what would keep every note.
  EXPECT_EQ(r.report.front().rfind("the piece does not fit one song: MIDI channel ", 0), 0u) << r.report.front();
  EXPECT_NE(r.report.front().find(" of the piece's 400.00 s; --split writes every note as consecutive songs, cut at bar lines"),
            std::string::npos)
      << r.report.front();
  for (size_t k = 1; k < r.report.size(); ++k)
    EXPECT_TRUE(r.report[k].rfind("MIDI channel 3, voice ", 0) == 0 || r.report[k].rfind("MIDI channel 4, voice ", 0) == 0)
        << r.report[k];
  EXPECT_GT(kept.at(3).kept + kept.at(4).kept, 0u) << "an inner voice kept";
}

TEST(MidiImport, ShortOfVoicesANoteOfNoLineCutsShortAnotherOfNoLineRatherThanTheBass) {
  // Channel 2 has two voices: its bass (the piece's lowest) from 0 to
  // 1.5 s, an inner note from 0.25 s, and another from 0.5 s, which cuts
  // the inner one short, not the bass that has sounded longer.
  SmfTrack tr;
  tr.on(0, 1, 72).on(0, 2, 40).on(240, 2, 52).on(240, 2, 55);
  tr.off(960, 2, 55).off(0, 2, 52).off(0, 2, 40).off(0, 1, 72);
  midi::ImportOptions two;
  two.channel_voices = {{2, 2}};
  const midi::ImportResult r = midi::importMidi(*midi::readFile(smf(0, kTpq, {tr.end(0)})).file, two);
  ASSERT_TRUE(r.score) << r.error;
  EXPECT_EQ(joined(r.report), "MIDI channel 2: 3 voices at once, 2 taken: 1 note shortened (1.00 s)\n");
  const compose::CompileResult compiled = compose::compileScore(*r.score, "roles.vsc");
  ASSERT_TRUE(compiled.ok());
  std::map<int, std::pair<double, double>> sounded;  // key -> on, off
  for (const midi::PlayedNote& n : midi::playOnce(compiled.compiled->song).notes) sounded[n.key] = {n.on_ms, n.off_ms};
  ASSERT_EQ(sounded.size(), 4u);
  EXPECT_NEAR(sounded[40].second, 1500.0, 20.0) << "the bass sounds to its end";
  EXPECT_NEAR(sounded[52].second, 500.0, 20.0) << "the inner note gives way";
  EXPECT_NEAR(sounded[55].first, 500.0, 5.0);
}

TEST(MidiImport, ShortOfVoicesANoteStruckAFewMillisecondsAgoIsNotCutToNothing) {
  // MIDI channel 1 has one voice; a melody (channel 2, C5) sounds above it
  // and, in the second case, a bass (channel 3, C2) below until the strum's
  // bass comes in. A strum's second string, 3 ms after the first and in the
  // next hundredth, cannot key on in time on the same song channel: it
  // gives way, unless it is on a line and the first is not.
  struct Case {
    const char* name;
    bool bass_below;
    int first, second;          // channel 1's keys, the second 3 ms after the first
    std::set<int> keyed;        // channel 1's keys that sound
    int whole;                  // the one that sounds its whole half second
  };
  const Case cases[] = {
      {"the bass, then an inner string", false, 48, 55, {48}, 48},
      {"an inner string, then the bass", true, 52, 40, {40}, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmfTrack tr;
    tr.tempo(0, 48000);  // a tick is 0.1 ms
    tr.on(0, 2, 72);
    if (c.bass_below) tr.on(0, 3, 36);
    tr.on(40, 1, c.first);
    if (c.bass_below) tr.off(30, 3, 36);
    tr.on(c.bass_below ? 0 : 30, 1, c.second).off(5000, 1, c.first).off(0, 1, c.second).off(0, 2, 72);
    midi::ImportOptions one;
    one.channel_voices = {{1, 1}};
    const midi::ImportResult r = midi::importMidi(*midi::readFile(smf(0, kTpq, {tr.end(0)})).file, one);
    ASSERT_TRUE(r.score) << r.error;
    const compose::CompileResult compiled = compose::compileScore(*r.score, "strum.vsc");
    ASSERT_TRUE(compiled.ok());
    std::set<int> keyed;
    for (const midi::PlayedNote& n : midi::playOnce(compiled.compiled->song).notes) {
      if (n.key == 72 || n.key == 36) continue;
      keyed.insert(n.key);
      if (n.key == c.whole) {
        EXPECT_NEAR(n.off_ms - n.on_ms, 500.0, 15.0);
      }
    }
    EXPECT_EQ(keyed, c.keyed);
  }
}

TEST(MidiImport, AUnisonShortOfVoicesSoundsAsOneNoteAsLongAsTheLonger) {
  // Channel 1 strikes C4 twice at once (two parts written on one channel),
  // released after 0.5 s and 1 s; channel 2 a two-note chord, and one note
  // on each of `singles` more channels, all held 1 s.
  auto piece = [](int singles) {
    SmfTrack tr;
    tr.on(0, 1, 60).on(0, 1, 60).on(0, 2, 50).on(0, 2, 53);
    for (int k = 0; k < singles; ++k) tr.on(0, 3 + k, 70 + k);
    tr.off(480, 1, 60).off(480, 1, 60).off(0, 2, 50).off(0, 2, 53);
    for (int k = 0; k < singles; ++k) tr.off(0, 3 + k, 70 + k);
    return smf(0, kTpq, {tr.end(0)});
  };
  struct Case {
    int singles;
    bool merged;
  };
  // Nine voices: both notes of the unison sound; ten: it is one note, and
  // every other note keeps its voice.
  for (const Case c : {Case{5, false}, Case{6, true}}) {
    SCOPED_TRACE(c.singles);
    const midi::ImportResult r = midi::importMidi(*midi::readFile(piece(c.singles)).file, {});
    ASSERT_TRUE(r.score) << r.error;
    const std::string merged = "MIDI channel 1: 1 note in unison with one of the same key from the same moment merged into it\n";
    EXPECT_EQ(joined(r.report), c.merged ? merged : "");
    const compose::CompileResult compiled = compose::compileScore(*r.score, "unison.vsc");
    ASSERT_TRUE(compiled.ok());
    const midi::Played played = midi::playOnce(compiled.compiled->song);
    std::vector<double> c4_off;
    std::set<int> keys;
    for (const midi::PlayedNote& n : played.notes) {
      keys.insert(n.key);
      if (n.key == 60) c4_off.push_back(n.off_ms);
    }
    EXPECT_EQ(keys.size(), size_t(3 + c.singles));
    EXPECT_EQ(played.notes.size(), size_t(c.merged ? 3 + c.singles : 4 + c.singles));
    ASSERT_EQ(c4_off.size(), c.merged ? 1u : 2u);
    EXPECT_NEAR(*std::max_element(c4_off.begin(), c4_off.end()), 1000.0, 20.0);
  }
}

TEST(MidiImport, ADenseArrangementKeepsItsShortNotedBassAndEveryPart) {
  // Eight-note chords held for a bar (channel 2), a melody (1), a bass of
  // short notes (3) and a flute's short arpeggio (4): eleven voices at
  // once. Every part keeps a voice; the chord loses two inner notes.
  SmfTrack tr;
  std::vector<ExpectedNote> expected;
  for (int bar = 0; bar < 4; ++bar) {
    const double bar_ms = bar * 2000.0;
    for (int k = 0; k < 8; ++k) tr.on(0, 2, 48 + 2 * k);
    for (int k : {62, 48, 60, 58, 56, 54}) expected.push_back({k, bar_ms});
    for (int beat = 0; beat < 4; ++beat) {
      tr.on(0, 1, 79 + beat).on(0, 3, 36 + beat).on(0, 4, 67 - beat);
      tr.off(24, 3, 36 + beat).off(0, 4, 67 - beat).off(456, 1, 79 + beat);
      for (int key : {79 + beat, 36 + beat, 67 - beat}) expected.push_back({key, bar_ms + beat * 500.0});
    }
    for (int k = 0; k < 8; ++k) tr.off(0, 2, 48 + 2 * k);
  }
  const midi::ImportResult r = midi::importMidi(*midi::readFile(smf(0, kTpq, {tr.end(0)})).file, {});
  ASSERT_TRUE(r.score) << r.error;
  EXPECT_EQ(joined(r.report), "MIDI channel 2: 8 voices at once, 6 taken: 8 notes dropped (16.00 s)\n");
  expectSameNotes(playScore(*r.score), expected, kImportToleranceMs);
}

TEST(MidiImport, SplitWritesAPieceTooLongForOneSongAsSongsCutAtBarLinesThatKeepEveryNote) {
  // The long piece above, in 4/4 (bars of 2 s) and in 3/4 (bars of 1.5 s,
  // so that the chords of 2 s sound over some bar lines).
  struct Case {
    int beats;
    long long bar_cs;
  };
  for (const Case c : {Case{4, 200}, Case{3, 150}}) {
    SCOPED_TRACE(c.beats);
    const LongPiece piece = longDensePiece(200, c.beats);
    midi::ImportOptions options;
    options.split = true;
    const midi::ImportResult r = midi::importMidi(*midi::readFile(piece.bytes).file, options);
    ASSERT_TRUE(r.score) << r.error;
    ASSERT_GE(r.songs.size(), 2u) << joined(r.report);
    EXPECT_EQ(r.notes_kept, piece.notes.size());
    EXPECT_EQ(r.notes_taken, piece.notes.size());
    EXPECT_NE(joined(r.report).find("the piece does not fit one song: MIDI channel "), std::string::npos) << joined(r.report);
    EXPECT_NE(joined(r.report).find("; written as " + std::to_string(r.songs.size()) + " songs, cut at bar lines\n"),
              std::string::npos)
        << joined(r.report);
    // Held chords end at a cut only where one sounds over the bar line.
    EXPECT_EQ(joined(r.report).find("still sounding at a cut") != std::string::npos, c.beats == 3) << joined(r.report);

    // Each song starts where the one before ended, at a bar line, and plays
    // its notes at their times in the piece; together they play them all.
    midi::Played all;
    long long start_cs = 0;
    for (const midi::SplitSong& song : r.songs) {
      EXPECT_EQ(song.start_cs, start_cs);
      EXPECT_EQ(song.start_cs % c.bar_cs, 0) << song.start_cs;
      EXPECT_EQ(uint64_t(song.start_cs / c.bar_cs) + 1, song.first_bar);
      const compose::CompileResult compiled = compose::compileScore(song.score, "part.vsc");
      ASSERT_TRUE(compiled.ok());
      EXPECT_LE(compiled.compiled->song.channelCount, 9);
      const midi::Played played = midi::playOnce(compiled.compiled->song);
      EXPECT_NEAR(played.end_ms, double(song.end_cs - song.start_cs) * 10.0, 100.0);
      for (midi::PlayedNote n : played.notes) {
        n.on_ms += double(song.start_cs) * 10.0;
        all.notes.push_back(n);
      }
      // The last song through the whole program: every note of its bars on
      // the chip, within 5 ms of its time from the song's first bar.
      if (&song == &r.songs.back() && c.beats == 4) {
        std::vector<ExpectedNote> expected;
        for (const midi::Note& n : piece.notes)
          if (n.start_ms >= double(song.start_cs) * 10.0) expected.push_back({n.key, n.start_ms - double(song.start_cs) * 10.0});
        std::vector<PlayedKey> keys;
        for (const auto& [channel, on] : playSong(buildSongFile(compiled.compiled->song)))
          keys.insert(keys.end(), on.begin(), on.end());
        expectSameNotes(keys, expected, 5.0);
      }
      start_cs = song.end_cs;
    }
    EXPECT_EQ(start_cs, 40000);
    EXPECT_EQ(all.notes.size(), piece.notes.size());
    for (const auto& [channel, kept] : keptByChannel(piece.notes, all))
      EXPECT_EQ(kept.kept, kept.notes) << "MIDI channel " << channel;
  }
}

TEST(MidiImport, SplitSharesTheVoicesOutInEachSongAndCutsBeforeAPassageThatNeedsOthers) {
  // Twelve voices over the piece, nine within each half: a song ends where
  // the second half's chords come in, so every song plays every note of
  // its bars. Shared out once for the piece, every song lost a voice.
  const LongPiece piece = longDensePiece(200, 4, true);
  midi::ImportOptions options;
  options.split = true;
  const midi::ImportResult r = midi::importMidi(*midi::readFile(piece.bytes).file, options);
  ASSERT_TRUE(r.score) << r.error;
  ASSERT_GE(r.songs.size(), 2u) << joined(r.report);
  EXPECT_EQ(r.notes_taken, piece.notes.size());
  EXPECT_EQ(r.notes_kept, piece.notes.size()) << joined(r.report);
  EXPECT_EQ(joined(r.report).find("song 1 (bars "), std::string::npos) << joined(r.report);
  bool cut_at_the_change = false;
  for (const midi::SplitSong& song : r.songs) {
    SCOPED_TRACE("bars " + std::to_string(song.first_bar) + " to " + std::to_string(song.end_bar - 1));
    cut_at_the_change = cut_at_the_change || song.first_bar == 101;
    const double from_ms = double(song.start_cs) * 10.0, to_ms = double(song.end_cs) * 10.0;
    std::vector<ExpectedNote> expected;
    for (const midi::Note& n : piece.notes)
      if (n.start_ms >= from_ms && (n.start_ms < to_ms || &song == &r.songs.back()))
        expected.push_back({n.key, n.start_ms - from_ms});
    const compose::CompileResult compiled = compose::compileScore(song.score, "part.vsc");
    ASSERT_TRUE(compiled.ok());
    EXPECT_LE(compiled.compiled->song.channelCount, 9);
    std::vector<PlayedKey> keys;
    for (const midi::PlayedNote& n : midi::playOnce(compiled.compiled->song).notes) keys.push_back({n.channel, n.key, n.on_ms});
    EXPECT_EQ(keys.size(), song.notes);
    expectSameNotes(keys, expected, kImportToleranceMs);
  }
  EXPECT_TRUE(cut_at_the_change);
}

TEST(MidiImport, TrackNamesShowInMessagesWithoutTheBlanksAndControlsAtTheirEnd) {
  struct Case {
    std::string name, shown;
  };
  const Case cases[] = {
      {"Track9    ", " (track 1, Track9) "},
      {"Bass\t\r\n", " (track 1, Bass) "},
      {"  Lead\x7f", " (track 1,   Lead) "},
      {"Or\tgan", " (track 1, Or gan) "},
      {"   ", " (track 1) "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 4000 short notes: more than a song of one channel holds.
    SmfTrack tr;
    tr.name(0, c.name);
    for (int k = 0; k < 4000; ++k) tr.on(60, 1, 60 + k % 12).off(60, 1, 60 + k % 12);
    const midi::ImportResult r = midi::importMidi(*midi::readFile(smf(0, kTpq, {tr.end(0)})).file, {});
    ASSERT_TRUE(r.score) << r.error;
    ASSERT_FALSE(r.report.empty());
    EXPECT_EQ(r.report.front().rfind("the piece does not fit one song: MIDI channel 1, voice 1" + c.shown + "needs ", 0),
              0u)
        << r.report.front();
  }
}

TEST(MidiImport, SplitWritesAPieceThatFitsAsOneSong) {
  const LongPiece piece = longDensePiece(20);
  midi::ImportOptions options;
  options.split = true;
  const midi::ImportResult split = midi::importMidi(*midi::readFile(piece.bytes).file, options);
  const midi::ImportResult whole = midi::importMidi(*midi::readFile(piece.bytes).file, {});
  ASSERT_TRUE(split.score && whole.score);
  EXPECT_TRUE(split.songs.empty());
  EXPECT_EQ(*split.score, *whole.score);
  EXPECT_EQ(joined(split.report), "the piece fits one song: not split\n");

  // A piece that ends where it starts (notes never released in a track of
  // no length) is one song too; the fuzzer's input.
  SmfTrack none;
  none.on(0, 1, 60).on(0, 2, 48).end(0);
  const midi::ImportResult empty = midi::importMidi(*midi::readFile(smf(0, kTpq, {none})).file, options);
  ASSERT_TRUE(empty.score) << empty.error;
  EXPECT_TRUE(empty.songs.empty());
  EXPECT_TRUE(compose::compileScore(*empty.score, "none.vsc").ok());
}

TEST(MidiImport, SplitRefusesAPieceWhoseFirstBarAloneDoesNotFitSayingWhy) {
  // 4000 short notes with rests between, 500 s, in one bar of 255 whole
  // notes (510 s): no bar line to cut at.
  SmfTrack tr;
  tr.raw({0x00, 0xFF, 0x58, 4, 255, 0, 24, 8});
  for (int k = 0; k < 4000; ++k) tr.on(60, 1, 60 + k % 12).off(60, 1, 60 + k % 12);
  midi::ImportOptions options;
  options.split = true;
  const midi::ImportResult r = midi::importMidi(*midi::readFile(smf(0, kTpq, {tr.end(0)})).file, options);
  EXPECT_FALSE(r.score);
  EXPECT_EQ(r.error.rfind("bar 1 (from 0.00 s) alone needs more rows than a song holds: the piece cannot be cut at bar "
                          "lines (the piece does not fit one song: MIDI channel 1, voice 1 (track 1) needs ",
                          0),
            0u)
      << r.error;
  EXPECT_NE(r.error.find(", a song of 1 channel holds 16383, and runs out of them at "), std::string::npos) << r.error;
  EXPECT_NE(r.error.find(" of the piece's 500.00 s)"), std::string::npos) << r.error;
}

TEST(MidiImport, BarLinesFollowTheTimeSignatures) {
  // Each file's time signatures (tick, beats, a beat of 2^-power of a whole),
  // and bars' first ticks.
  struct Signature {
    uint32_t delta;
    uint8_t beats, power;
  };
  struct Case {
    std::vector<Signature> signatures;
    std::vector<uint64_t> bar_ticks;  // of bars 0, 1, 2, ...
  };
  const Case cases[] = {
      {{}, {0, 4 * kTpq, 8 * kTpq, 12 * kTpq}},
      {{{0, 3, 2}}, {0, 3 * kTpq, 6 * kTpq}},
      // 3/4 for two bars, then 6/8.
      {{{0, 3, 2}, {6 * kTpq, 6, 3}}, {0, 3 * kTpq, 6 * kTpq, 9 * kTpq, 12 * kTpq}},
      // 2/4 from within the first bar: a new bar there.
      {{{kTpq, 2, 2}}, {0, kTpq, 3 * kTpq, 5 * kTpq}},
      // A signature of no beats is left out.
      {{{0, 0, 2}}, {0, 4 * kTpq}},
  };
  for (const Case& c : cases) {
    SmfTrack tr;
    for (const Signature& s : c.signatures) {
      tr.on(s.delta, 1, 60).off(0, 1, 60);  // a note there, and the signature after it at that tick
      tr.raw({0x00, 0xFF, 0x58, 4, s.beats, s.power, 24, 8});
    }
    const std::vector<uint8_t> bytes = smf(0, kTpq, {tr.end(16 * kTpq)});
    const midi::ReadResult read = midi::readFile(bytes);
    ASSERT_TRUE(read.file) << read.error;
    const midi::BarLines bars(*read.file);
    for (size_t b = 0; b < c.bar_ticks.size(); ++b) {
      EXPECT_EQ(bars.tickOf(b), c.bar_ticks[b]) << "bar " << b << " of case " << (&c - cases);
      EXPECT_EQ(bars.barAt(c.bar_ticks[b]), b);
      if (c.bar_ticks[b] > 0) {
        EXPECT_EQ(bars.barAt(c.bar_ticks[b] - 1), b - 1);
      }
    }
  }
}

}  // namespace
}  // namespace vorsel::testing
