// SPDX-License-Identifier: LGPL-2.1-or-later
// What the score compiler tells a person about a score it refuses: the
// mistake in the score's own terms, on a line the score has, once; and what
// repeats may make is bounded by what a song stores.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "compose_fixture.h"

namespace vorsel::testing {
namespace {

using compose::compileScore;

int linesOf(const std::string& text) {
  return int(std::count(text.begin(), text.end(), '\n')) + (text.empty() || text.back() == '\n' ? 0 : 1);
}

struct Refused {
  std::string score;
  std::string error;  // the whole of the one error expected
};

const char* const kHeader = "vorsel 1.11\nchannels 1\ninstrument 1 piano\n";

void expectOnlyError(const Refused& c) {
  const compose::CompileResult r = compileScore(c.score, "t.vsc");
  EXPECT_FALSE(r.ok()) << c.score;
  std::vector<std::string> errors;
  for (const auto& d : r.diagnostics) {
    if (!d.warning) errors.push_back(d.text());
    EXPECT_LE(d.at.line, linesOf(c.score)) << d.text() << "\nis past the end of\n" << c.score;
  }
  EXPECT_EQ(errors, std::vector<std::string>{c.error}) << "for\n" << c.score << "got:\n" << errorsOf(r);
}

TEST(ScoreMessages, MistakesAreToldInTheScoresOwnTermsOnceAndOnALineItHas) {
  const std::vector<Refused> cases = {
      // The time as written, not as a reduced fraction.
      {std::string(kHeader) + "time 4/4\n1: C4/4 D4 | E4 |\n",
       "t.vsc:5:17: error: bar 2 of channel 1 lasts 1/4, but the time is 4/4"},
      {std::string(kHeader) + "time 6/8\n1: C4/8 D4 E4 | F4/4 |\n",
       "t.vsc:5:22: error: bar 2 of channel 1 lasts 1/4, but the time is 6/8"},
      // A misspelled patch is the only error: the channel has had its say.
      {"vorsel 1.11\nchannels 1\ninstrument 1 pianp\n1: C4/4 D4\n1: E4 end\n",
       "t.vsc:3:14: error: unknown patch 'pianp' (built in: piano, harpsichord, guitar, organ, bass, flute, "
       "clarinet, oboe, strings, pad, brass, bell, marimba, tom, snare, hihat; or give eight values)"},
      {"vorsel 1.11\nchannels 1\ninstrument 1 piano soft 99\n1: C4/4 end\n",
       "t.vsc:3:25: error: soft N lowers the level by N steps of 0.75 dB; here N can be 0 to 63"},
      // A channel with no instrument line at all is named at 'channels'.
      {"vorsel 1.11\nchannels 2\ninstrument 1 piano\n1: C4/4 end\n",
       "t.vsc:2:1: error: channel 2 has no instrument (add 'instrument 2 piano', or another patch)"},
      {"vorsel 1.11\ntempo 90\n", "t.vsc:2:1: error: the score has no 'channels N' line"},
      // A tempo near 0: the length as a real, the tempo as written.
      {std::string(kHeader) + "tempo 0.0000001\n1: C4/1\n",
       "t.vsc:5:6: error: this note value lasts 2.4e+09 s at tempo 0.0000001: lengths must fit in 16 bits "
       "(327.67 s)"},
      {std::string(kHeader) + "tempo 0.5\n1: C4/2.\n",
       "t.vsc:5:6: error: this note value lasts 360 s at tempo 0.5: lengths must fit in 16 bits (327.67 s)"},
  };
  for (const Refused& c : cases) expectOnlyError(c);
}

struct BadScore {
  std::string body;  // after a two-channel header of 4 lines
  std::string expected;
};

TEST(Score, EveryMistakeIsRefusedWithItsPlace) {
  const std::string header = "vorsel 1.11\nchannels 2\ninstrument 1 piano\ninstrument 2 bass\n";
  const std::vector<BadScore> cases = {
      {"1: H4/4\n", "t.vsc:5:4: error: unknown note 'H4/4'"},
      {"1: C4/4 C9\n", "t.vsc:5:10: error: octave out of range: C9 is outside C#0 to C8"},
      {"1: C0\n", "t.vsc:5:5: error: octave out of range: C0 is outside C#0 to C8"},
      {"1: C#8\n", "t.vsc:5:6: error: octave out of range: C#8"},
      {"1: C4:40000\n", "t.vsc:5:7: error: length 40000 does not fit in 16 bits"},
      {"tempo 0.5\n1: C4/1\n", "t.vsc:6:6: error: this note value lasts 480 s"},
      {"1: r:33000\n", "t.vsc:5:6: error: length 33000 does not fit in 16 bits"},
      {"3: C4\n", "t.vsc:5:1: error: no channel 3"},
      {"1: C4/3x\n", "t.vsc:5:8: error: unexpected 'x'"},
      {"1: wave 4\n", "t.vsc:5:9: error: the OPL2 has waveforms 0 to 3"},
      {"1: fb 256\n", "t.vsc:5:7: error: fb takes the feedback/connection byte"},
      {"1: len 20\n", "t.vsc:5:4: error: 'len' writes an entry as it is, for exact scores"},
      {"1: D4~ E4\n", "t.vsc:5:8: error: a tie joins notes of the same pitch"},
      {"1: |: C4\n", "t.vsc:5:4: error: this '|:' has no ':|' to close it"},
      {"time 3/4\n1: C4/4 | D4/4 D4 | E4/4 |\n", "t.vsc:6:19: error: bar 2 of channel 1 lasts 1/2, but the time is 3/4"},
      {"1: $tune\n", "t.vsc:5:4: error: no phrase named 'tune'"},
      {"frobnicate 3\n", "t.vsc:5:1: error: unknown directive 'frobnicate'"},
      {"1: C4 ~~\n", "t.vsc:5:7: error: unknown item '~~'"},
      {"rows 20000\n", "t.vsc:5:6: error: rows 20000 is too many: with 2 channels a song holds at most 10922 rows"},
  };
  for (const BadScore& c : cases) {
    compose::CompileResult r = compileScore(header + c.body, "t.vsc");
    EXPECT_FALSE(r.ok()) << c.body;
    EXPECT_NE(errorsOf(r).find(c.expected), std::string::npos) << "for " << c.body << "got:\n" << errorsOf(r);
  }
  // Header mistakes.
  const std::vector<BadScore> headers = {
      {"channels 2\n", "t.vsc:1:1: error: the score must begin with 'vorsel VERSION'"},
      {"vorsel 1.2\nchannels 1\ninstrument 1 piano\n", "t.vsc:1:8: error: version 1.2 is newer than the player reads"},
      {"vorsel 1.11\nchannels 11\n", "t.vsc:2:10: error: a song has 1 to 10 channels, not 11"},
      {"vorsel 1.11\nchannels 1\ninstrument 1 kazoo\n", "t.vsc:3:14: error: unknown patch 'kazoo'"},
      {"vorsel 1.11\nchannels 1\ninstrument 1 1 2 3\n", "error: an instrument by value needs eight numbers"},
      {"vorsel 1.11\nchannels 1\ninstrument 1 piano soft 80\n", "t.vsc:3:25: error: soft N lowers the level"},
      {"vorsel 1.11\nchannels 2\ninstrument 1 piano\n1: C4\n", "error: channel 2 has no instrument"},
      {"vorsel 1.11\nchannels 1\ninstrument 1 piano\nexact\n1: C4 block 5 C4\n",
       "t.vsc:5:4: error: C4 plays in block 3, but the channel is in block 4"},
  };
  for (const BadScore& c : headers) {
    compose::CompileResult r = compileScore(c.body, "t.vsc");
    EXPECT_FALSE(r.ok()) << c.body;
    EXPECT_NE(errorsOf(r).find(c.expected), std::string::npos) << "for " << c.body << "got:\n" << errorsOf(r);
  }
  // Rows that no longer fit: ten channels hold 2978 rows.
  std::string many = "vorsel 1.11\nchannels 10\nexact\n";
  for (int c = 1; c <= 10; ++c) many += "instrument " + std::to_string(c) + " piano\n";
  many += "1:";
  for (int k = 0; k < 3000; ++k) many += " C#4";
  many += "\n";
  compose::CompileResult r = compileScore(many, "t.vsc");
  EXPECT_FALSE(r.ok());
  // Entry 2978 (from 0) is the 2979th note, at column 4 + 2978 × 4.
  EXPECT_NE(errorsOf(r).find("t.vsc:14:" + std::to_string(4 + 2978 * 4) +
                             ": error: too many rows: channel 1 needs 3000 rows, but with 10 channels a song "
                             "holds at most 2978 rows"),
            std::string::npos)
      << errorsOf(r);
}

TEST(ScoreLimits, RepeatsAndEmptyEntriesStopAtWhatASongStores) {
  // Four levels of ':|99' would make 96 million notes; six of rests and gaps
  // 10^12 events. Each stops at the repeat that passes 32767 events.
  const std::vector<Refused> cases = {
      {std::string(kHeader) + "1: |: |: |: |: C4/16 :|99 :|99 :|99 :|99\n",
       "t.vsc:4:32: error: channel 1 grows past the 32767 entries a song stores (repeats and phrases included)"},
      {std::string(kHeader) + "1: |: |: |: |: |: |: r/16 gap 3 :|99 :|99 :|99 :|99 :|99 :|99\n",
       "t.vsc:4:43: error: channel 1 grows past the 32767 entries a song stores (repeats and phrases included)"},
      {std::string(kHeader) + "1: _*30000\n1: C4 _*2767 D4\n",
       "t.vsc:5:7: error: channel 1 grows past the 32767 entries a song stores (repeats and phrases included)"},
      // Inside a phrase: at the repeat in its definition.
      {std::string(kHeader) + "let a = C4/16 D4 E4 F4 G4 A4 B4 C5 |\nlet b = |: $a $a $a $a :|99\n1: $b $b $b $b $b\n"
                              "1: $b $b $b $b $b $b\n",
       "t.vsc:5:24: error: channel 1 grows past the 32767 entries a song stores (repeats and phrases included)"},
  };
  for (const Refused& c : cases) expectOnlyError(c);
}

TEST(ScoreLimits, AChannelHoldsExactlyTheEntriesASongStores) {
  // 32767 events are still the song's rows to refuse; one more is the channel's.
  const compose::CompileResult all = compileScore(std::string(kHeader) + "exact\n1: _*32767\n", "t.vsc");
  EXPECT_NE(errorsOf(all).find("t.vsc:5:4: error: too many rows: channel 1 needs 32767 rows"), std::string::npos)
      << errorsOf(all);
  expectOnlyError({std::string(kHeader) + "exact\n1: _*32767 raw 1\n",
                   "t.vsc:5:12: error: channel 1 grows past the 32767 entries a song stores (repeats and phrases "
                   "included)"});
}

}  // namespace
}  // namespace vorsel::testing
