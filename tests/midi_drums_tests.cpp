// SPDX-License-Identifier: LGPL-2.1-or-later
// Channel 10's drums with --percussion: the songs guide's table is the
// code's, and a drum track of short hits plays on the percussion patches at
// their keys, hits that fall together on a channel merged, without a
// pitched note giving way.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "midi_fixture.h"
#include "test_support.h"
#include "tools/compose/compose.h"
#include "tools/midi/gm_drums.h"
#include "tools/midi/midi_import.h"

namespace vorsel::testing {
namespace {

TEST(MidiDrums, TheSongsGuidesTableIsTheCodesForEveryDrumKey) {
  // Rows like "| 35, 36 | bass drums | `tom` | C2, C2 |".
  std::ifstream in(std::string(VORSEL_SOURCE_DIR) + "/songs/README.md");
  const std::regex row("^\\| ([0-9, ]+) \\| [^|]+ \\| `([a-z]+)` \\| ([A-G#0-9, ]+) \\|$");
  std::map<int, std::pair<std::string, std::string>> table;
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (!std::regex_match(line, m, row)) continue;
    std::stringstream keys(m[1].str()), names(m[3].str());
    for (std::string key, name; std::getline(keys, key, ',') && std::getline(names, name, ',');)
      EXPECT_TRUE(table.emplace(std::stoi(key), std::make_pair(m[2].str(), name.substr(name.find_first_not_of(' ')))).second)
          << "key " << key << " twice";
  }
  ASSERT_EQ(table.size(), 61u) << "keys 27 to 87";
  for (int key = 0; key < 128; ++key) {
    const midi::DrumSound* sound = midi::drumSound(key);
    ASSERT_EQ(sound != nullptr, key >= 27 && key <= 87) << "key " << key;
    if (!sound) continue;
    EXPECT_EQ(table.at(key).first, sound->patch) << "key " << key;
    EXPECT_EQ(table.at(key).second, midi::keyName(sound->key)) << "key " << key;
    EXPECT_TRUE(compose::findPatch(sound->patch)) << sound->patch;
  }
}

TEST(MidiDrums, AKitOfShortHitsPlaysOnThePercussionPatchesBesideEveryPitchedNote) {
  // Four bars at 120: a bass drum on each beat, closed hi-hats on the
  // eighths, a snare on 2 and 4 (merged with the hi-hat there), each hit
  // 2 ms; a melody of two voices and a bass in tracks of their own.
  SmfTrack kit, melody, bass;
  std::vector<ExpectedNote> expected;
  for (int eighth = 0; eighth < 32; ++eighth) {
    const double ms = eighth * 250.0;
    const bool beat = eighth % 2 == 0, backbeat = eighth % 8 == 2 || eighth % 8 == 6;
    kit.on(eighth == 0 ? 0 : 238, 10, 42);
    if (beat) kit.on(0, 10, 36), expected.push_back({36, ms});  // on the tom patch at C2
    if (backbeat) kit.on(0, 10, 38);
    expected.push_back({backbeat ? 60 : 84, ms});  // the snare at C4 wins; a hi-hat at C6
    kit.off(2, 10, 42).off(0, 10, 36).off(0, 10, 38);
    if (!beat) continue;
    const int top = 72 + eighth % 8, low = 40 + eighth / 8;
    melody.on(0, 1, top).on(0, 1, 67).off(480, 1, top).off(0, 1, 67);
    bass.on(0, 2, low).off(480, 2, low);
    for (int key : {top, 67, low}) expected.push_back({key, ms});
  }
  std::vector<uint8_t> file = smf(1, 480, {kit.end(0), melody.end(0), bass.end(0)});
  midi::ImportOptions drums;
  drums.percussion = true;
  const midi::ImportResult r = midi::importMidi(*midi::readFile(file).file, drums);
  ASSERT_TRUE(r.score) << r.error;
  EXPECT_NE(joined(r.report).find("MIDI channel 10: 8 hits merged with one at the same moment"), std::string::npos)
      << joined(r.report);
  const compose::CompileResult compiled = compose::compileScore(*r.score, "drums.vsc");
  ASSERT_TRUE(compiled.ok());
  // The melody's two voices and the bass, then the kit's two channels.
  const std::vector<Instrument>& instruments = compiled.compiled->song.instruments;
  ASSERT_EQ(compiled.compiled->song.channelCount, 5);
  auto same = [](const Instrument& a, const char* patch) {
    const Instrument& b = compose::findPatch(patch)->instrument;
    return a.carrierCharacter == b.carrierCharacter && a.modulatorCharacter == b.modulatorCharacter &&
           a.carrierLevel == b.carrierLevel && a.modulatorLevel == b.modulatorLevel;
  };
  EXPECT_TRUE(same(instruments[3], "tom"));
  EXPECT_TRUE(same(instruments[4], "hihat")) << "hi-hats are more than snares";
  expectSameNotes(playScore(*r.score), expected, kImportToleranceMs);
}

TEST(MidiDrums, AFileOfDrumKeysWithNoSoundIsRefusedWithTheReason) {
  // Keys 26 and 90 have no drum sound: nothing is left to play.
  SmfTrack tr;
  tr.on(0, 10, 26).off(10, 10, 26).on(0, 10, 90).off(10, 10, 90).end(0);
  midi::ImportOptions drums;
  drums.percussion = true;
  const midi::ImportResult r = midi::importMidi(*midi::readFile(smf(0, 480, {tr})).file, drums);
  EXPECT_FALSE(r.score);
  EXPECT_EQ(r.error, "no notes to play: every note taken was left out (see above)");
  EXPECT_EQ(joined(r.report), "MIDI channel 10: 2 hits of keys with no drum sound left out\n");
}

}  // namespace
}  // namespace vorsel::testing
