// The score compiler and the bundled songs: every score compiles to the
// committed song, every song decompiles to a score that compiles back, bad
// scores are refused with their place, and each song plays on the card as
// its score says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include "playback/note_table.h"
#include "test_support.h"
#include "tools/compose/compose.h"
#include "midi_fixture.h"
#include "tools/midi/song_playback.h"
#include "tools/demo_song.h"
#include "song/song_file.h"

namespace vorsel::testing {
namespace {

namespace fs = std::filesystem;
using compose::compileScore;
using compose::decompileSong;

// Binary mode keeps the bytes as stored on disk. A file that can't be opened gives an empty
// vector, so a missing song shows up as a mismatch in the caller, not as an error here.
std::vector<uint8_t> readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string readText(const fs::path& path) {
  std::vector<uint8_t> bytes = readBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// Every bundled score, by name without extension.
std::vector<std::string> bundledSongs() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(fs::path(VORSEL_SOURCE_DIR) / "songs"))
    if (entry.path().extension() == ".vsc") names.push_back(entry.path().stem().string());
  // A directory is walked in no set order; sorting makes failures come out in the same order on
  // each machine.
  std::sort(names.begin(), names.end());
  return names;
}

fs::path songPath(const std::string& name, const char* extension) {
  return fs::path(VORSEL_SOURCE_DIR) / "songs" / (name + extension);
}

// Stricter than r.ok(): a mere warning about a bundled score fails the test too. After a failed
// compile the caller gets an empty Compiled, so it can go on without dereferencing a missing
// result.
compose::Compiled compileBundled(const std::string& name) {
  compose::CompileResult r = compileScore(readText(songPath(name, ".vsc")), name + ".vsc");
  for (const auto& d : r.diagnostics) ADD_FAILURE() << d.text();
  EXPECT_TRUE(r.ok());
  return r.ok() ? *r.compiled : compose::Compiled{};
}

// Takes in warnings as well as errors, one to a line, so callers can search the whole for a
// message.
std::string errorsOf(const compose::CompileResult& r) {
  std::string out;
  for (const auto& d : r.diagnostics) out += d.text() + "\n";
  return out;
}

TEST(BundledSongs, EveryScoreCompilesToItsCommittedSongByteForByte) {
  // Without a minimum, an empty or wrong songs folder would let the loop pass with nothing
  // compared.
  ASSERT_GE(bundledSongs().size(), 4u);
  for (const std::string& name : bundledSongs()) {
    ASSERT_TRUE(fs::exists(songPath(name, ".VSL"))) << name;
    EXPECT_EQ(buildSongFile(compileBundled(name).song), readBytes(songPath(name, ".VSL")))
        << name << ".VSL differs from its score: rebuild with `cmake --build BUILD --target songs`";
  }
}

TEST(BundledSongs, EverySongDecompilesToAScoreThatCompilesToTheSameBytes) {
  for (const std::string& name : bundledSongs()) {
    const std::vector<uint8_t> image = readBytes(songPath(name, ".VSL"));
    compose::DecompileResult d = decompileSong(image, name + ".VSL");
    ASSERT_TRUE(d.score) << d.error;
    compose::CompileResult again = compileScore(*d.score, name + ".decompiled");
    ASSERT_TRUE(again.ok()) << errorsOf(again);
    EXPECT_EQ(buildSongFile(again.compiled->song), image) << name;
    // Nothing to note about a file the compiler wrote.
    EXPECT_EQ(d.score->find("# The file"), std::string::npos) << name;
  }
}

TEST(BundledSongs, TheDemoImageIsTheCommittedDemoSong) {
  EXPECT_EQ(demoSongImage(), readBytes(songPath("DEMO", ".VSL")));
}

// Together the songs use every note, the blocks of real music, all the
// commands, nine FM channels and a tenth, and each lasts a minute or more.
TEST(BundledSongs, TogetherTheyCoverTheFormat) {
  // Gathered over all the songs, so no single song has to use everything; only the length, the
  // enabled flag and the change of note length are asked of each one.
  std::set<int16_t> codes, blocks, commands;
  int most_channels = 0;
  for (const std::string& name : bundledSongs()) {
    compose::Compiled c = compileBundled(name);
    EXPECT_GE(c.end_ms, 60000) << name << " is shorter than a minute";
    EXPECT_EQ(c.song.enabled[0], 1) << name;
    most_channels = std::max<int>(most_channels, c.song.channelCount);
    std::set<int16_t> lengths;
    for (const auto& n : c.notes) codes.insert(n.code), blocks.insert(n.block);
    const int C = c.song.channelCount;
    // Entries are 16-bit little-endian and interleaved by channel: with C channels, channel q
    // (from 0) owns entries q, q + C, q + 2C and so on. The commands can only be read once a
    // channel's entries are side by side.
    for (int q = 0; q < C; ++q) {
      std::vector<int16_t> column;
      for (size_t i = size_t(q); 2 * i + 1 < c.song.noteBytes.size(); i += size_t(C))
        column.push_back(int16_t(c.song.noteBytes[2 * i] | c.song.noteBytes[2 * i + 1] << 8));
      for (size_t k = 0; k < column.size(); ++k) {
        // Values from 250 up are commands; notes and empty entries lie below.
        if (column[k] < 250) continue;
        commands.insert(column[k]);
        if (column[k] == kCodeLength) lengths.insert(column[k + 1]);
        // Each command but the end of the song is followed by an operand, which must be skipped:
        // in 253, 300, 254, 3 the 300 is a length and would otherwise be taken for a command
        // itself.
        if (column[k] != kCodeEndOfSong) ++k;
      }
    }
    EXPECT_GE(lengths.size(), 2u) << name << " never changes its note length";
  }
  // Twelve codes are the twelve semitones; the octave is not in the code but in the block.
  EXPECT_EQ(codes.size(), 12u);
  EXPECT_EQ(blocks, (std::set<int16_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(commands, (std::set<int16_t>{250, 251, 252, 253, 254, 255}));
  EXPECT_EQ(most_channels, kMaxSongChannels);
  bool nine = false;
  for (const std::string& name : bundledSongs()) nine = nine || compileBundled(name).song.channelCount >= 9;
  EXPECT_TRUE(nine);
}

// ---- the notation ----

SongFile compiled(const std::string& text) {
  compose::CompileResult r = compileScore(text, "t.vsc");
  EXPECT_TRUE(r.ok()) << errorsOf(r);
  return r.ok() ? r.compiled->song : SongFile{};
}

// One channel's entries from top to bottom, with channel counted from 1: in a song of three,
// channel 2 is entries 1, 4, 7 and so on. Zeros at the end are dropped, so the padding of a
// channel shorter than the others doesn't matter to a comparison, and back() is the last entry
// that does something.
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
  // A block runs from C# up to C, so C4 is code 67 in block 3 while C#4 is code 17 in block 4, and
  // C5 still belongs to block 4. Enharmonic spellings share a code: Db4 is C#4 (17), E#4 is F4
  // (70) and B#7 is C8 (67). C#0 and C8 are the two ends of the range.
  EXPECT_EQ(column(f, 1), (std::vector<int16_t>{253, 20, 254, 3, 67, 254, 4, 17, 68, 66, 67, 17, 70, 254, 0, 17,
                                                254, 7, 67, 67}));
}

TEST(Score, AMusicalScoreSetsLengthAndBlockBeforeNotesAndKeepsEveryNoteHeld) {
  // A note after a long length operand needs an empty entry to be held.
  SongFile f = compiled("vorsel 1.11\nchannels 1\ntempo 60\ninstrument 1 organ\n1: C4/4 C#4/4 D4/1 D4:300 end\n");
  // Lengths count in steps of 10 ms. At tempo 60 a quarter is 100 and D4/1 is 400; that operand
  // and the 300 are both above 249, the range of the commands, and are the cases the loop below
  // looks for.
  std::vector<int16_t> col = column(f, 1);
  ASSERT_GE(col.size(), 4u);
  EXPECT_EQ(col[0], kCodeFeedback);  // the organ's connection
  // The operand is stored with kOperandBias added, not as the plain byte 0x07.
  EXPECT_EQ(col[1], 0x07 + kOperandBias);
  // Stays -1 until the first block command, so a note placed before any block is caught.
  int16_t block = -1;
  for (size_t k = 0; k < col.size(); ++k) {
    if (col[k] == kCodeOctave) block = col[k + 1];
    if (findNote(col[k])) {
      EXPECT_GE(k, 2u);
      // What counts is the raw entry before the note, operand or not: a length of 400 there would
      // fail, a length of 100 would not.
      EXPECT_LT(col[k - 1], 250) << "entry " << k << " is not held";
      EXPECT_NE(block, -1);
    }
    // Steps over the operand, which could otherwise pass for a note: a length of 67 has the same
    // value as the code of C.
    if (col[k] >= 250 && col[k] != kCodeEndOfSong) ++k;
  }
  EXPECT_EQ(col.back(), kCodeEndOfSong);
  EXPECT_NE(std::find(col.begin(), col.end(), 254), col.end());
}

TEST(Score, RepeatsEndingsPhrasesAndTiesExpandAsWritten) {
  const char* header = "vorsel 1.11\nchannels 1\nexact\ninstrument 1 piano\n";
  // Keeps only the note codes, so the expected lists show pitch and order and leave out the rest
  // of the column.
  auto notes = [&](const std::string& body) {
    std::vector<int16_t> out;
    for (int16_t v : column(compiled(std::string(header) + body), 1))
      if (findNote(v)) out.push_back(v);
    return out;
  };
  EXPECT_EQ(notes("1: |: D4 E4 :| F4\n"), (std::vector<int16_t>{68, 69, 68, 69, 70}));
  // The first ending is played on the first pass only: D E, then D F.
  EXPECT_EQ(notes("1: |: D4 [1 E4 :| [2 F4\n"), (std::vector<int16_t>{68, 69, 68, 70}));
  // The number is the total of passes, not of extra ones.
  EXPECT_EQ(notes("1: |: D4 :|3\n"), (std::vector<int16_t>{68, 68, 68}));
  // $p+2 is the phrase two semitones up: D4 E4 becomes E4 F#4, codes 69 and 20.
  EXPECT_EQ(notes("let p = D4 E4\n1: $p $p+2\n"), (std::vector<int16_t>{68, 69, 69, 20}));
  // A tie makes one note of two.
  SongFile tied = compiled("vorsel 1.11\nchannels 1\ntempo 60\ninstrument 1 piano\n1: D4/4~ D4/4 end\n");
  std::vector<int16_t> col = column(tied, 1);
  EXPECT_EQ(std::count(col.begin(), col.end(), int16_t(68)), 1);
  const auto len = std::find(col.begin(), col.end(), kCodeLength);
  ASSERT_NE(len, col.end());
  // Two tied quarters at tempo 60 last 2 s, which is 200 steps of 10 ms; one step is left for
  // rounding. len points at the command, len[1] at its operand.
  EXPECT_NEAR(len[1], 200, 1);
}

TEST(Score, ChannelsThatEndEarlyRestPastTheEndOfTheSong) {
  compose::CompileResult r = compileScore(
      "vorsel 1.11\nchannels 2\ntempo 60\ninstrument 1 piano\ninstrument 2 bass\n1: C4/1 C4/1 end\n2: C3/1\n", "t.vsc");
  ASSERT_TRUE(r.ok()) << errorsOf(r);
  std::vector<int16_t> second = column(r.compiled->song, 2);
  ASSERT_GE(second.size(), 2u);
  // column() has dropped the trailing zeros, so the last two entries are the rest command and its
  // length.
  EXPECT_EQ(second[second.size() - 2], kCodeRest);
  // The 4 s note and the rest reach past the end at 8 s.
  EXPECT_GE(second.back(), 400);
  // Channel 1 sets the end: two whole notes of 4 s each. The longer rest in channel 2 doesn't move
  // it.
  EXPECT_EQ(r.compiled->end_ms, 8000);
}

struct BadScore {
  std::string body;  // after a two-channel header of 4 lines
  std::string expected;
};

TEST(Score, EveryMistakeIsRefusedWithItsPlace) {
  const std::string header = "vorsel 1.11\nchannels 2\ninstrument 1 piano\ninstrument 2 bass\n";
  std::string ten_rows = "1:";
  for (int k = 0; k < 1100; ++k) ten_rows += " C4/8";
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
    // A search, not a comparison: the expected text may be just the start of a message, and other
    // errors may stand beside it.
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
  // These are whole scores, so lines count from the top. In the last one the first C4 is already
  // refused: the channel starts in block 4 and an exact score gets no block command put in for it.
  for (const BadScore& c : headers) {
    compose::CompileResult r = compileScore(c.body, "t.vsc");
    EXPECT_FALSE(r.ok()) << c.body;
    EXPECT_NE(errorsOf(r).find(c.expected), std::string::npos) << "for " << c.body << "got:\n" << errorsOf(r);
  }
  // Rows that no longer fit: ten channels hold 2978 rows.
  std::string many = "vorsel 1.11\nchannels 10\nexact\n";
  for (int c = 1; c <= 10; ++c) many += "instrument " + std::to_string(c) + " piano\n";
  many += "1:";
  // C#4 lies in the starting block and carries no length, so each note takes one entry and 3000
  // notes need 3000 rows. Each is four characters with its space, which makes the column of note k
  // equal to 4 + 4k.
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

// A file the compiler did not write: odd values, a command with no operand
// at the end of its column, a partial last row, an odd byte and a last byte
// that is not 0. The decompiled score loads as the same song.
TEST(Decompile, AForeignFileGivesAScoreThatLoadsAsTheSameSong) {
  SongFile f = makeSong({{253, 40, 7}, {30, 0, 300}, {67, 251, -5}, {15, 0, 0}, {999, 0, 0}, {254, 0, 0}}, 3, 1.05f);
  // More rows than the six given above, so the file declares more entries than it holds.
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
  // Both images go through the same parser before they are compared, because the files themselves
  // may differ where the song they load as does not.
  ASSERT_EQ(parseSongFile(buildSongFile(r.compiled->song), back), 0);
  SongFile original;
  ASSERT_EQ(parseSongFile(image, original), 0);
  EXPECT_EQ(back.version, original.version);
  EXPECT_EQ(back.notesPerChannel, original.notesPerChannel);
  EXPECT_EQ(back.enabled, original.enabled);
  // Compared as raw bytes, so even instrument values that make no sense must come back unchanged.
  for (int c = 0; c < 3; ++c) EXPECT_EQ(std::memcmp(&back.instruments[size_t(c)], &original.instruments[size_t(c)], 16), 0);
  // The stream the player reads, entry for entry.
  auto stream = [](const SongFile& s) {
    std::vector<uint8_t> bytes = s.noteBytes;
    // Padded with zeros to the size the header declares, here 2 × 4 × 9 = 72 bytes: a file that
    // stops early and one that spells out its zeros then count as equal.
    bytes.resize(size_t(2 * (s.channelCount + 1) * s.notesPerChannel), 0);
    return bytes;
  };
  EXPECT_EQ(stream(back), stream(original));
}

TEST(Decompile, AFileThatIsNotASongIsRefused) {
  // One wrong letter in the signature, then an image too short to hold one.
  EXPECT_FALSE(decompileSong({'V', 'o', 'r', 's', 'e', 'x', 0, 0, 0, 0}, "X").score);
  EXPECT_FALSE(decompileSong({'V'}, "X").score);
}

// ---- the built-in patches on the chip ----

struct Wav {
  std::vector<int16_t> left;  // 44100 Hz
  static constexpr double kRate = 44100;
};

Wav readWav(const fs::path& path) {
  std::vector<uint8_t> bytes = readBytes(path);
  Wav w;
  // Samples start after a 44-byte header. A frame is four bytes, left then right, 16 bits each;
  // only the left is kept. An incomplete last frame is ignored, and a missing file gives no
  // samples.
  for (size_t i = 44; i + 3 < bytes.size(); i += 4) w.left.push_back(int16_t(bytes[i] | bytes[i + 1] << 8));
  return w;
}

// Both ends are clamped to the recording, and an empty window gives 0, so a recording that is too
// short reads as silence instead of reading out of bounds.
double rms(const Wav& w, double from_s, double to_s) {
  const size_t a = std::min(w.left.size(), size_t(from_s * Wav::kRate)), b = std::min(w.left.size(), size_t(to_s * Wav::kRate));
  double sum = 0;
  for (size_t i = a; i < b; ++i) sum += double(w.left[i]) * w.left[i];
  return b > a ? std::sqrt(sum / double(b - a)) : 0;
}

TEST(Patches, StruckPatchesDieAwayAndSustainedOnesHold) {
  const std::set<std::string> struck = {"piano", "harpsichord", "guitar", "bell", "marimba", "tom", "snare", "hihat"};
  for (const compose::Patch& p : compose::patchLibrary()) {
    TempDir dir;
    compose::CompileResult r = compileScore(
        "vorsel 1.11\nchannels 1\ntempo 60\ninstrument 1 " + std::string(p.name) + "\n1: A4/1 end\n", "p.vsc");
    ASSERT_TRUE(r.ok()) << errorsOf(r);
    dir.write("P.VSL", buildSongFile(r.compiled->song));
    // The note lasts 4 s at tempo 60, longer than the 3.2 s run, so it is still held in the late
    // window and any drop in level comes from the patch, not from a release.
    ProgramRun run(3.2);
    run.options.command_tail = "P.VSL";
    run.options.audio_path = "p.wav";
    run.go();
    uint64_t key_on_us = 0;
    for (const CardEvent& e : run.recorder.fm())
      if (e.reg == 0xB0 && (e.value & 0x20)) key_on_us = e.time_us;
    // Still 0 if the channel was never keyed on. The windows below are placed from this time, as
    // the program needs a moment before it plays.
    ASSERT_GT(key_on_us, 0u) << p.name;
    Wav w = readWav("p.wav");
    const double t = double(key_on_us) / 1e6;
    double early = 0;
    // The loudest 20 ms of the first half second, as patches reach their peak at different times.
    for (double at = 0; at < 0.5; at += 0.01) early = std::max(early, rms(w, t + at, t + at + 0.02));
    const double late = rms(w, t + 2.7, t + 2.9);
    EXPECT_GT(early, 50) << p.name << " is nearly silent";
    // The floor of 1 keeps a fully silent end from dividing by zero. A struck patch must fall by
    // more than 14 dB, to about a fifth of its peak; a sustained one may lose less than 9 dB, so
    // it keeps over a third.
    const double drop_db = 20 * std::log10(early / std::max(late, 1.0));
    if (struck.count(p.name))
      EXPECT_GT(drop_db, 14) << p.name << " should die away while held";
    else
      EXPECT_LT(drop_db, 9) << p.name << " should hold while held";
  }
}

// ---- each song on the card ----

double tableHz(int16_t code, int16_t block) {
  // The chip's own formula, F-number × 49716 / 2^(20 − block): 580 in block 4 gives 580 × 49716 /
  // 65536, about 440 Hz. The code must be that of a note, since the lookup is not checked.
  return findNote(code)->fNumber * 49716.0 / double(1 << (20 - block));
}

struct KeyOn {
  int channel;
  uint8_t a0, b0;
  double ms;
};

// Turns register writes into notes, by channel from 1. The pitch is split over two registers, so
// the last low byte written to 0xA0 + n is remembered and paired with the write to 0xB0 + n that
// has the key-on bit 0x20. Writes without that bit are passed over; each one with it counts as a
// note, whether or not the key was already down.
std::map<int, std::vector<KeyOn>> keyOns(const std::vector<CardEvent>& fm) {
  std::map<int, std::vector<KeyOn>> out;
  uint8_t low[16] = {};
  for (const CardEvent& e : fm) {
    if (e.reg >= 0xA0 && e.reg <= 0xA9) low[e.reg - 0xA0] = e.value;
    if (e.reg >= 0xB0 && e.reg <= 0xB9 && (e.value & 0x20))
      out[e.reg - 0xB0 + 1].push_back({e.reg - 0xB0 + 1, low[e.reg - 0xB0], e.value, double(e.time_us) / 1000.0});
  }
  return out;
}

// An exact score (the songs that came through MIDI) places its entries
// itself: the times to expect are those of the importer's model of the
// player. Its clock starts at 0, the program's some milliseconds into the
// run, and the 32-bit clock rounds differently at the two: now and then a
// wait ends a pass earlier or later than the model says, and the channel
// keeps the difference. True when the song is one of these.
bool retimeExact(const std::string& name, compose::Compiled& c) {
  if (readText(songPath(name, ".vsc")).find("\nexact\n") == std::string::npos) return false;
  const midi::Played played = midi::playOnce(c.song);
  // One position per channel in the list that all channels share. The k-th note of a channel in
  // the score is matched with the k-th the model plays on it, so both lists must have the
  // channel's notes in the same order. A note without a partner keeps its compiled times.
  std::map<int, size_t> next;
  for (compose::PlacedNote& n : c.notes) {
    size_t& k = next[n.channel];
    while (k < played.notes.size() && played.notes[k].channel != n.channel) ++k;
    if (k < played.notes.size()) n.model_ms = n.score_ms = played.notes[k++].on_ms;
  }
  c.end_ms = played.end_ms;
  return true;
}

TEST(BundledSongs, EachPlaysItsScoreOnTheCardInTimeAndStartsAgainAtItsEnd) {
  for (const std::string& name : bundledSongs()) {
    SCOPED_TRACE(name);
    compose::Compiled c = compileBundled(name);
    // Must come before the run is set up: retimeExact also replaces c.end_ms, which sets how long
    // the program runs.
    const double tolerance_ms = retimeExact(name, c) ? kImportToleranceMs / 2 : 1.0;
    TempDir dir;
    // The three seconds past the end leave room for the song to start again.
    ProgramRun run(c.end_ms / 1000.0 + 3.0);
    run.options.command_tail = songPath(name, ".VSL").string();
    run.options.audio_path = "song.wav";
    ASSERT_EQ(run.go(), 0);
    EXPECT_GT(rms(readWav("song.wav"), 1, c.end_ms / 1000.0), 100) << "the song is silent";

    std::map<int, std::vector<KeyOn>> played = keyOns(run.recorder.fm());
    std::map<int, std::vector<compose::PlacedNote>> score;
    for (const auto& n : c.notes) score[n.channel].push_back(n);
    // Playback starts a little after the program does.
    const double start = played[1].front().ms - score[1].front().model_ms;
    std::map<long, std::vector<double>> together;
    bool restarted = false;
    for (auto& [channel, notes] : score) {
      const std::vector<KeyOn>& on = played[channel];
      // Stops here when notes are missing, as the loop below indexes on by the score's count. More
      // are welcome: the run goes on into the second round.
      ASSERT_GE(on.size(), notes.size()) << "channel " << channel;
      for (size_t k = 0; k < notes.size(); ++k) {
        const NoteInfo* info = findNote(notes[k].code);
        EXPECT_EQ(on[k].a0, info->fNumber & 0xFF) << "channel " << channel << " note " << k;
        // Key-on bit, block and the top two bits of the F-number in one byte: 580 is 0x244, so in
        // block 4 the registers hold 0x44 and 0x20 | 0x10 | 0x02 = 0x32.
        EXPECT_EQ(on[k].b0, 0x20 | notes[k].block << 2 | info->fNumber >> 8) << "channel " << channel << " note " << k;
        EXPECT_NEAR(on[k].ms - start, notes[k].model_ms, tolerance_ms) << "channel " << channel << " note " << k;
        // Grouped by the time in the score, rounded to a millisecond, so notes meant to sound
        // together end up in one list whatever their channel.
        together[std::lround(notes[k].score_ms)].push_back(on[k].ms);
      }
      // After the end, the channel's first note again.
      if (notes.front().model_ms < 2500) {
        ASSERT_GT(on.size(), notes.size()) << "channel " << channel << " did not start again";
        EXPECT_EQ(on[notes.size()].b0, on[0].b0);
        EXPECT_GT(on[notes.size()].ms - start, c.end_ms);
        restarted = true;
      }
    }
    // Without this, a song whose channels all enter late would pass with no restart checked.
    EXPECT_TRUE(restarted);
    for (const auto& [score_ms, times] : together)
      EXPECT_LT(*std::max_element(times.begin(), times.end()) - *std::min_element(times.begin(), times.end()), 15.0)
          << "notes at " << score_ms << " ms of the score are not keyed on together";
  }
}

// The demo opens with the flute alone: each of its notes sounds at the pitch
// of the note table (by zero crossings, the flute being nearly a sine).
TEST(BundledSongs, TheDemoSoundsAtThePitchesOfTheNoteTable) {
  compose::Compiled c = compileBundled("DEMO");
  TempDir dir;
  dir.write("DEMO.VSL", demoSongImage());
  ProgramRun run(9.0);
  run.options.command_tail = "DEMO.VSL";
  run.options.audio_path = "demo.wav";
  ASSERT_EQ(run.go(), 0);
  Wav w = readWav("demo.wav");
  std::vector<KeyOn> flute = keyOns(run.recorder.fm())[1];
  int measured = 0;
  // The next key-on marks where a note stops, so the last one can't be measured. flute[k] is
  // matched with c.notes[k], which holds only while the flute's notes come first in that list.
  for (size_t k = 0; k + 1 < flute.size() && flute[k + 1].ms < 8000; ++k) {
    if (flute[k + 1].ms - flute[k].ms < 400) continue;
    // Leaves out the attack and the change to the next note: a note of 400 ms keeps 220 ms to
    // measure.
    const size_t a = size_t((flute[k].ms + 120) / 1000 * Wav::kRate), b = size_t((flute[k + 1].ms - 60) / 1000 * Wav::kRate);
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = a; i + 1 < b; ++i)
      if (w.left[i] < 0 && w.left[i + 1] >= 0) {
        // Places the upward crossing between two samples by a straight line: from -3 at sample 100
        // to 1 at 101 it lies at 100.75. Whole samples would be too coarse for the high notes.
        const double at = double(i) + double(-w.left[i]) / double(w.left[i + 1] - w.left[i]);
        if (first < 0) first = at;
        last = at;
        ++crossings;
      }
    ASSERT_GT(crossings, 10);
    // N crossings enclose N − 1 periods. Measuring from first to last spreads the error over all
    // of them.
    const double hz = (crossings - 1) / ((last - first) / Wav::kRate);
    const double expected = tableHz(c.notes[k].code, c.notes[k].block);
    // One percent is well under a semitone, which is about 6%, so a wrong note can't pass.
    EXPECT_NEAR(hz / expected, 1.0, 0.01) << compose::noteName(c.notes[k].code, c.notes[k].block) << ": " << hz
                                          << " Hz, the table gives " << expected;
    ++measured;
  }
  // Short notes are skipped above, so this makes sure that enough were really measured.
  EXPECT_GE(measured, 8);
}

}  // namespace
}  // namespace vorsel::testing
