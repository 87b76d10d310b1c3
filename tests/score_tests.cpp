// SPDX-License-Identifier: LGPL-2.1-or-later
// The score notation: pitches, lengths, repeats and ties become the entries
// the player reads; a song file the compiler did not write decompiles to a
// score that loads as the same song.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "compose_fixture.h"
#include "playback/note_table.h"
#include "song/song_file.h"
#include "test_support.h"

namespace vorsel::testing {
namespace {

using compose::compileScore;
using compose::decompileSong;

SongFile compiled(const std::string& text) {
  compose::CompileResult r = compileScore(text, "t.vsc");
  EXPECT_TRUE(r.ok()) << errorsOf(r);
  return r.ok() ? r.compiled->song : SongFile{};
}

std::vector<int16_t> column(const SongFile& f, int channel) {
  std::vector<int16_t> out;
  for (size_t i = size_t(channel - 1); 2 * i + 1 < f.noteBytes.size(); i += size_t(f.channelCount))
    out.push_back(int16_t(f.noteBytes[2 * i] | f.noteBytes[2 * i + 1] << 8));
  while (!out.empty() && out.back() == 0) out.pop_back();
  return out;
}

TEST(Score, ScientificPitchMapsToTheChipsBlocksWithCAtTheTopOfEachBlock) {
  SongFile f = compiled(
      "vorsel 1.11\nchannels 1\nexact\ninstrument 1 piano\n"
      "1: len 20 block 3 C4 block 4 C#4 D4 B4 C5 Db4 E#4 block 0 C#0 block 7 C8 B#7\n");
  EXPECT_EQ(column(f, 1), (std::vector<int16_t>{253, 20, 254, 3, 67, 254, 4, 17, 68, 66, 67, 17, 70, 254, 0, 17,
                                                254, 7, 67, 67}));
}

TEST(Score, AMusicalScoreSetsLengthAndBlockBeforeNotesAndKeepsEveryNoteHeld) {
  // A note after a long length operand needs an empty entry to be held.
  SongFile f = compiled("vorsel 1.11\nchannels 1\ntempo 60\ninstrument 1 organ\n1: C4/4 C#4/4 D4/1 D4:300 end\n");
  std::vector<int16_t> col = column(f, 1);
  ASSERT_GE(col.size(), 4u);
  EXPECT_EQ(col[0], kCodeFeedback);  // the organ's connection
  EXPECT_EQ(col[1], 0x07 + kOperandBias);
  int16_t block = -1;
  for (size_t k = 0; k < col.size(); ++k) {
    if (col[k] == kCodeOctave) block = col[k + 1];
    if (findNote(col[k])) {
      EXPECT_GE(k, 2u);
      EXPECT_LT(col[k - 1], 250) << "entry " << k << " is not held";
      EXPECT_NE(block, -1);
    }
    if (col[k] >= 250 && col[k] != kCodeEndOfSong) ++k;
  }
  EXPECT_EQ(col.back(), kCodeEndOfSong);
  EXPECT_NE(std::find(col.begin(), col.end(), 254), col.end());
}

TEST(Score, RepeatsEndingsPhrasesAndTiesExpandAsWritten) {
  const char* header = "vorsel 1.11\nchannels 1\nexact\ninstrument 1 piano\n";
  auto notes = [&](const std::string& body) {
    std::vector<int16_t> out;
    for (int16_t v : column(compiled(std::string(header) + body), 1))
      if (findNote(v)) out.push_back(v);
    return out;
  };
  EXPECT_EQ(notes("1: |: D4 E4 :| F4\n"), (std::vector<int16_t>{68, 69, 68, 69, 70}));
  EXPECT_EQ(notes("1: |: D4 [1 E4 :| [2 F4\n"), (std::vector<int16_t>{68, 69, 68, 70}));
  EXPECT_EQ(notes("1: |: D4 :|3\n"), (std::vector<int16_t>{68, 68, 68}));
  EXPECT_EQ(notes("let p = D4 E4\n1: $p $p+2\n"), (std::vector<int16_t>{68, 69, 69, 20}));
  // A tie makes one note of two.
  SongFile tied = compiled("vorsel 1.11\nchannels 1\ntempo 60\ninstrument 1 piano\n1: D4/4~ D4/4 end\n");
  std::vector<int16_t> col = column(tied, 1);
  EXPECT_EQ(std::count(col.begin(), col.end(), int16_t(68)), 1);
  const auto len = std::find(col.begin(), col.end(), kCodeLength);
  ASSERT_NE(len, col.end());
  EXPECT_NEAR(len[1], 200, 1);
}

TEST(Score, ChannelsThatEndEarlyRestPastTheEndOfTheSong) {
  compose::CompileResult r = compileScore(
      "vorsel 1.11\nchannels 2\ntempo 60\ninstrument 1 piano\ninstrument 2 bass\n1: C4/1 C4/1 end\n2: C3/1\n", "t.vsc");
  ASSERT_TRUE(r.ok()) << errorsOf(r);
  std::vector<int16_t> second = column(r.compiled->song, 2);
  ASSERT_GE(second.size(), 2u);
  EXPECT_EQ(second[second.size() - 2], kCodeRest);
  // The 4 s note and the rest reach past the end at 8 s.
  EXPECT_GE(second.back(), 400);
  EXPECT_EQ(r.compiled->end_ms, 8000);
}

// A file the compiler did not write: odd values, a command with no operand
// at the end of its column, a partial last row, an odd byte and a last byte
// that is not 0. The decompiled score loads as the same song.
TEST(Decompile, AForeignFileGivesAScoreThatLoadsAsTheSameSong) {
  SongFile f = makeSong({{253, 40, 7}, {30, 0, 300}, {67, 251, -5}, {15, 0, 0}, {999, 0, 0}, {254, 0, 0}}, 3, 1.05f);
  f.notesPerChannel = 9;
  f.enabled = {1, 0, -3};
  f.noteBytes.resize(f.noteBytes.size() - 3);  // the last row is partial, the last entry a single byte
  std::vector<uint8_t> image = buildSongFile(f);
  image.back() = 0x5A;

  compose::DecompileResult d = decompileSong(image, "ODD.VSL");
  ASSERT_TRUE(d.score) << d.error;
  EXPECT_NE(d.score->find("# The file stores"), std::string::npos) << *d.score;
  EXPECT_NE(d.score->find("0x5A"), std::string::npos);
  compose::CompileResult r = compileScore(*d.score, "ODD.vsc");
  ASSERT_TRUE(r.ok()) << errorsOf(r) << *d.score;
  SongFile back;
  ASSERT_EQ(parseSongFile(buildSongFile(r.compiled->song), back), 0);
  SongFile original;
  ASSERT_EQ(parseSongFile(image, original), 0);
  EXPECT_EQ(back.version, original.version);
  EXPECT_EQ(back.notesPerChannel, original.notesPerChannel);
  EXPECT_EQ(back.enabled, original.enabled);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(std::memcmp(&back.instruments[size_t(c)], &original.instruments[size_t(c)], 16), 0);
  // The stream the player reads, entry for entry.
  auto stream = [](const SongFile& s) {
    std::vector<uint8_t> bytes = s.noteBytes;
    bytes.resize(size_t(2 * (s.channelCount + 1) * s.notesPerChannel), 0);
    return bytes;
  };
  EXPECT_EQ(stream(back), stream(original));
}

TEST(Decompile, AFileThatIsNotASongIsRefused) {
  EXPECT_FALSE(decompileSong({'V', 'o', 'r', 's', 'e', 'x', 0, 0, 0, 0}, "X").score);
  EXPECT_FALSE(decompileSong({'V'}, "X").score);
}

}  // namespace
}  // namespace vorsel::testing
