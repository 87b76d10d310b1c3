// SPDX-License-Identifier: LGPL-2.1-or-later
// Songs to MIDI files: the notes as the player keys them, a track per
// channel, programs that import back to the same patches; and every bundled
// song to MIDI and back keys on the same notes within a hundredth.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "midi_fixture.h"
#include "test_support.h"
#include "tools/compose/compose.h"
#include "tools/midi/gm_patches.h"
#include "tools/midi/midi_export.h"
#include "tools/midi/midi_import.h"

namespace vorsel::testing {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(MidiExport, EveryBundledSongToMidiAndBackKeysOnTheSameNotesWithinAHundredth) {
  ASSERT_GE(bundledFiles(".VSL").size(), 7u);
  double worst_export = 0, worst_round_trip = 0;
  for (const fs::path& path : bundledFiles(".VSL")) {
    SCOPED_TRACE(path.filename().string());
    const std::vector<uint8_t> image = readBytes(path);
    SongFile song;
    ASSERT_EQ(parseSongFile(image, song), 0);
    const midi::Played played = midi::playOnce(song);
    ASSERT_FALSE(played.notes.empty());

    // The export's notes are the player's key-ons: to the microsecond, but
    // that the model's clock starts at 0 and the program's later, so that
    // the 32-bit clock now and then ends a wait a pass apart.
    const std::map<int, std::vector<PlayedKey>> original = playSong(image);
    std::map<int, std::vector<ExpectedNote>> exported;
    for (const midi::PlayedNote& n : played.notes) exported[n.channel].push_back({n.key, n.on_ms});
    ASSERT_EQ(original.size(), exported.size());
    for (const auto& [channel, notes] : exported) {
      SCOPED_TRACE("channel " + std::to_string(channel));
      worst_export = std::max(worst_export, expectSameNotes(original.at(channel), notes, kImportToleranceMs / 2));
    }

    // To MIDI, read by our reader, imported, compiled and played.
    const midi::ExportResult mid = midi::exportSong(image, path.filename().string());
    ASSERT_TRUE(mid.error.empty()) << mid.error;
    const midi::ReadResult read = midi::readFile(mid.bytes);
    ASSERT_TRUE(read.file) << read.error;
    EXPECT_TRUE(read.warnings.empty()) << joined(read.warnings);
    EXPECT_EQ(read.file->tracks.size(), size_t(song.channelCount) + 1);
    const midi::ImportResult back = midi::importMidi(*read.file, {});
    ASSERT_TRUE(back.score) << back.error;
    EXPECT_TRUE(back.report.empty()) << joined(back.report);
    const compose::CompileResult compiled = compose::compileScore(*back.score, "back.vsc");
    ASSERT_TRUE(compiled.ok());
    const std::vector<uint8_t> again = buildSongFile(compiled.compiled->song);
    SongFile again_song;
    ASSERT_EQ(parseSongFile(again, again_song), 0);
    const std::map<int, std::vector<PlayedKey>> replayed = playSong(again);

    // Channels that sound keep their order; the silent ones are gone.
    ASSERT_EQ(replayed.size(), original.size());
    auto o = original.begin();
    for (auto r = replayed.begin(); r != replayed.end(); ++r, ++o) {
      SCOPED_TRACE("channel " + std::to_string(o->first));
      std::vector<ExpectedNote> want;
      for (const PlayedKey& k : o->second) want.push_back({k.key, k.ms});
      worst_round_trip = std::max(worst_round_trip, expectSameNotes(r->second, want, kImportToleranceMs));
      // Patches come back: the import's instrument is the original's
      // nearest built-in patch.
      const Instrument& i = again_song.instruments[size_t(r->first - 1)];
      EXPECT_EQ(midi::programForInstrument(i), midi::programForInstrument(song.instruments[size_t(o->first - 1)]));
    }
  }
  std::printf("export against the player: %.3f ms at most; the round trip: %.2f ms at most\n", worst_export,
              worst_round_trip);
}

TEST(MidiExport, OnlyWhatReachesTheChipIsExportedAndAnUnheldNoteLastsUntilTheNext) {
  // Channel 1: a note in the first row (keyed on, not held) and one held;
  // channel 2 is disabled; channel 10 has no FM channel.
  std::vector<std::vector<int16_t>> rows = {
      {67, 67, 0, 0, 0, 0, 0, 0, 0, 67},
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {kCodeLength, kCodeLength, 0, 0, 0, 0, 0, 0, 0, kCodeLength},
      {50, 50, 0, 0, 0, 0, 0, 0, 0, 50},
      {65, 65, 0, 0, 0, 0, 0, 0, 0, 65},
      {kCodeEndOfSong, 0, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  SongFile f = makeSong(rows, 10);
  f.enabled[1] = 0;
  const midi::Played played = midi::playOnce(f);
  ASSERT_EQ(played.notes.size(), 2u);
  EXPECT_EQ(played.notes[0].channel, 1);
  EXPECT_EQ(played.notes[0].key, 12 * 5 + 12);  // the C of block 4: C5
  EXPECT_EQ(played.notes[1].key, 12 * 5 + 9);   // its A
  // The C is not held: it sounds until the A's key-on three passes later
  // (an empty row, then the length and its operand in one pass); the A is
  // held for its half second.
  EXPECT_NEAR(played.notes[0].off_ms, played.notes[1].on_ms, 1e-9);
  EXPECT_NEAR(played.notes[1].on_ms - played.notes[0].on_ms, 3.0, 0.2);
  EXPECT_NEAR(played.notes[1].off_ms - played.notes[1].on_ms, 500.0, 1.5);
  EXPECT_NEAR(played.end_ms, played.notes[1].off_ms + 1.0, 0.2);

  const std::map<int, std::vector<PlayedKey>> real = playSong(buildSongFile(f));
  ASSERT_EQ(real.size(), 1u);
  expectSameNotes(real.at(1), {{72, played.notes[0].on_ms}, {69, played.notes[1].on_ms}}, 1.0);

  const midi::ReadResult read = midi::readFile(midi::exportSong(buildSongFile(f), "T.VSL").bytes);
  ASSERT_TRUE(read.file);
  ASSERT_EQ(read.file->tracks.size(), 11u);
  EXPECT_EQ(read.file->tracks[0].dataOf(read.file->tracks[0].events[0]), "T.VSL");
  for (size_t t = 2; t <= 10; ++t)
    for (const midi::Event& e : read.file->tracks[t].events) EXPECT_NE(e.kind(), midi::kNoteOn) << "track " << t;
}

TEST(MidiExport, EachBuiltInPatchGoesToAProgramThatComesBackAsIt) {
  for (const compose::Patch& p : compose::patchLibrary()) {
    const int program = midi::programForInstrument(p.instrument);
    EXPECT_STREQ(midi::patchForProgram(program), p.name) << "program " << program + 1;
  }
  // A patch of its own goes to its nearest built-in one.
  Instrument quieter = compose::findPatch("flute")->instrument;
  quieter.carrierLevel = 0x08;
  EXPECT_STREQ(midi::patchForProgram(midi::programForInstrument(quieter)), "flute");
}

}  // namespace
}  // namespace vorsel::testing
