// SPDX-License-Identifier: LGPL-2.1-or-later
// Inputs the fuzz targets found faults with, kept as stories.
#include <gtest/gtest.h>

#include <string>

#include "song/song.h"
#include "test_support.h"
#include "tools/compose/compose.h"
#include "song/song_file.h"

namespace vorsel {
namespace {

std::vector<int16_t> entriesOf(const SongFile& f) {
  std::vector<int16_t> out;
  for (size_t j = 0; j + 1 < f.noteBytes.size(); j += 2) out.push_back(int16_t(f.noteBytes[j] | f.noteBytes[j + 1] << 8));
  return out;
}

// Given a song whose rest has a negative length (the player reads it as a
// rest that is over at once), its decompiled score compiles to the same
// entries: a score's "r:" cannot say -256, so the entries are written raw.
TEST(FuzzRegression, ANegativeRestDecompilesToAScoreThatCompiles) {
  SongFile song = testing::makeSong({{69}, {kCodeRest}, {-256}, {73}}, 1);
  const std::vector<uint8_t> image = buildSongFile(song);
  compose::DecompileResult back = compose::decompileSong(image, "REST.VSL");
  ASSERT_TRUE(back.score) << back.error;
  compose::CompileResult again = compose::compileScore(*back.score, "REST.vsc");
  ASSERT_TRUE(again.ok()) << (again.diagnostics.empty() ? "" : again.diagnostics[0].text()) << "\n" << *back.score;
  EXPECT_EQ(entriesOf(again.compiled->song), entriesOf(song));
}

// Given phrases that each use the one before three times, 14 deep (3^14,
// some 4.8 million notes), the compiler stops with a clear error instead of
// expanding them all.
TEST(FuzzRegression, PhrasesThatDoubleAreRefusedNotExpanded) {
  std::string score = "vorsel 1.11\nchannels 1\ninstrument 1 piano\nlet p0 = C4/4\n";
  for (int k = 1; k <= 14; ++k) {
    const std::string before = " $p" + std::to_string(k - 1);
    score += "let p" + std::to_string(k) + " =" + before + before + before + "\n";
  }
  score += "1: $p14\n";
  compose::CompileResult result = compose::compileScore(score, "DOUBLE.vsc");
  ASSERT_FALSE(result.ok());
  bool refused = false;
  for (const compose::Diagnostic& d : result.diagnostics)
    refused = refused || d.message.find("phrases expand to more than") != std::string::npos;
  EXPECT_TRUE(refused);
}

}  // namespace
}  // namespace vorsel

namespace vorsel {
namespace {

// Given a channel that plays E in block 0 and then, after block 65 (not a
// block the chip has), a C: the decompiled score names that C by its letter
// alone, and the compiler takes it as the code it is, whatever octave the
// channel's last named note had.
TEST(FuzzRegression, ABareLetterInAnExactScoreHasNoOctaveRange) {
  SongFile song = testing::makeSong({{kCodeOctave}, {0}, {69}, {kCodeOctave}, {65}, {67}}, 1);
  compose::DecompileResult back = compose::decompileSong(buildSongFile(song), "BARE.VSL");
  ASSERT_TRUE(back.score) << back.error;
  compose::CompileResult again = compose::compileScore(*back.score, "BARE.vsc");
  ASSERT_TRUE(again.ok()) << (again.diagnostics.empty() ? "" : again.diagnostics[0].text()) << "\n" << *back.score;
  EXPECT_EQ(entriesOf(again.compiled->song), entriesOf(song));
}

}  // namespace
}  // namespace vorsel

namespace vorsel {
namespace {

// Given a phrase that goes on with itself twice, the compiler says so at
// once rather than expanding it sixteen levels deep, 65,536 times over.
TEST(FuzzRegression, APhraseThatUsesItselfIsNamed) {
  const std::string score =
      "vorsel 1.11\nchannels 1\ninstrument 1 piano\nlet a = C4/4 E4\nlet a += $a $a\n1: $a\n";
  compose::CompileResult result = compose::compileScore(score, "SELF.vsc");
  ASSERT_FALSE(result.ok());
  ASSERT_FALSE(result.diagnostics.empty());
  EXPECT_EQ(result.diagnostics[0].text(), "SELF.vsc:5:10: error: the phrase 'a' uses itself");
}

}  // namespace
}  // namespace vorsel

namespace vorsel {
namespace {

// Given an exact score whose empty entries run past its rows (the stream's
// extra row holds them), the compiled file stores them; decompiling it and
// compiling again stores them too, byte for byte.
TEST(FuzzRegression, EmptyEntriesPastTheRowsSurviveTheRoundTrip) {
  const std::string score =
      "vorsel 1.11\nchannels 1\nexact\nrows 6\ninstrument 1 0x01 0x10 0xF0 0x70 0x21 0x30 0xE0 0x60\n"
      "1: block 2 len 6 raw 7 _*7\n";
  compose::CompileResult first = compose::compileScore(score, "ROWS.vsc");
  ASSERT_TRUE(first.ok());
  const std::vector<uint8_t> image = buildSongFile(first.compiled->song);
  compose::DecompileResult back = compose::decompileSong(image, "ROWS.VSL");
  ASSERT_TRUE(back.score) << back.error;
  compose::CompileResult again = compose::compileScore(*back.score, "ROWS.vsc");
  ASSERT_TRUE(again.ok()) << *back.score;
  EXPECT_EQ(buildSongFile(again.compiled->song), image) << *back.score;
}

}  // namespace
}  // namespace vorsel

namespace vorsel {
namespace {

// Given a note with sixty dots, the compiler says a note value takes at most
// eight (the ninth is marked), where its fractions of a whole note used to overflow.
TEST(FuzzRegression, ANoteWithSixtyDotsIsAnError) {
  const std::string score = "vorsel 1.11\nchannels 1\ninstrument 1 piano\n1: C4/8" + std::string(60, '.') + "\n";
  compose::CompileResult result = compose::compileScore(score, "DOTS.vsc");
  ASSERT_FALSE(result.ok());
  ASSERT_FALSE(result.diagnostics.empty());
  EXPECT_EQ(result.diagnostics[0].text(), "DOTS.vsc:4:16: error: a note value takes at most 8 dots");
}

// Given one bar of eleven notes whose values share no factor (their sum
// needs more than 64 bits of denominator), the score compiles, the bar simply
// not checked against the time, where the sum used to overflow.
TEST(FuzzRegression, ABarOfUnrelatedTupletsCompiles) {
  std::string score = "vorsel 1.11\nchannels 1\ntime 4/4\ninstrument 1 piano\n1:";
  for (int den : {127, 113, 109, 107, 103, 101, 97, 89, 83, 79, 73}) score += " C4/" + std::to_string(den);
  score += " |\n";
  compose::CompileResult result = compose::compileScore(score, "TUPLETS.vsc");
  EXPECT_TRUE(result.ok()) << (result.diagnostics.empty() ? "" : result.diagnostics[0].text());
}

}  // namespace
}  // namespace vorsel
