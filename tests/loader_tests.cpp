// SPDX-License-Identifier: LGPL-2.1-or-later
// The song loader: what a good file puts into the model and the chip, and
// that a bad file changes nothing at all.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <limits>

#include "fm/fm_chip.h"
#include "test_support.h"
#include "song/loader.h"
#include "song/song_file.h"

namespace vorsel::testing {
namespace {

// The cases in badFiles work out their byte offsets from this count, so it must stay the channel
// count that goodImage builds with.
constexpr int kGoodChannels = 2;

// Each inner list is one row with an entry for each channel: channel 1 gets 253, 69, 251 and
// channel 2 gets 50, 70, 0, so there are three notes per channel.
std::vector<uint8_t> goodImage() { return buildSongFile(makeSong({{253, 50}, {69, 70}, {251, 0}}, kGoodChannels)); }

// Low byte first, as the file stores it. The cast to uint16_t keeps the sign out of the shift: -1
// becomes FF FF.
void putInt16At(std::vector<uint8_t>& image, size_t at, int16_t v) {
  image[at] = uint8_t(v & 0xFF);
  image[at + 1] = uint8_t(uint16_t(v) >> 8);
}

// Copied bytewise because the version sits at offset 6, which need not be aligned for a float.
void putFloatAt(std::vector<uint8_t>& image, size_t at, float v) { std::memcpy(&image[at], &v, 4); }

// Given a machine with a song already loaded, the case's file is loaded on top.
class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("GOOD.VSL", goodImage());
    ASSERT_EQ(loadSong(m.program, "GOOD.VSL"), 111);
    // The copy is taken after the good load and the recorder is emptied, so that load's own chip
    // writes do not count against the case.
    before = m.program.song;
    m.recorder.events.clear();
  }
  void expectUnchanged() {
    EXPECT_EQ(m.program.song.header, before.header);
    EXPECT_EQ(m.program.song.channels, before.channels);
    EXPECT_EQ(m.program.song.NoteStream, before.NoteStream);
    EXPECT_TRUE(m.recorder.events.empty()) << m.recorder.events.size() << " writes reached the card";
    // A refused file must be closed again too, on whichever check it fails.
    EXPECT_EQ(m.pc.hostFiles().openCount(), 0);
  }
  TempDir dir;
  TestMachine m;
  Song before;
};

// The result is the loader's refusal code: -1 missing or under two bytes, -2 wrong magic, -3
// version, -4 cut short, -5 sizes out of range.
struct BadFile {
  const char* what;
  std::vector<uint8_t> image;
  int16_t result;
};

std::vector<BadFile> badFiles() {
  std::vector<BadFile> cases;
  const std::vector<uint8_t> good = goodImage();
  const size_t C = kGoodChannels;
  // Magic, version and channel count take 12 bytes, then come 16 bytes for each channel, the notes
  // per channel, and a 2-byte enabled flag for each channel. For two channels the notes begin at
  // 14 + 36 = 50.
  const size_t note_data = 14 + 18 * C;
  cases.push_back({"empty", {}, -1});
  cases.push_back({"one byte", {'V'}, -1});
  // Lengths 2 to 49 all end before the notes. A file of exactly 50 bytes is no error: it loads
  // with an empty note area.
  for (size_t n = 2; n < note_data; ++n) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + long(n));
    cases.push_back({"cut", cut, -4});
  }
  std::vector<uint8_t> image = good;
  std::memcpy(image.data(), "vorsel", 6);
  cases.push_back({"magic in lower case", image, -2});
  // Two bytes are enough to see that the magic is wrong, so this is -2, while a good file cut to
  // two bytes gives -4.
  cases.push_back({"wrong magic, two bytes", {'X', 'Y'}, -2});
  image = good;
  putFloatAt(image, 6, 1.12f);
  cases.push_back({"version 1.12", image, -3});
  image = good;
  // This is the next float after 1.11f, so the comparison must be exact, with no tolerance.
  putFloatAt(image, 6, 1.1100001f);
  cases.push_back({"version just above 1.11", image, -3});
  // Neither is caught by a plain "greater than 1.11": every ordered comparison with NaN is false,
  // and minus infinity lies below. The finite -1e30 does load, further down.
  for (float odd : {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity()}) {
    image = good;
    putFloatAt(image, 6, odd);
    cases.push_back({"a version that is no number", image, -3});
  }
  // The range is 1 to 10. Eleven channels would need 212 bytes before the notes, more than this
  // image has, yet the answer is -5: the count is judged before the length.
  for (int16_t channels : {0, -1, 11}) {
    image = good;
    putInt16At(image, 10, channels);
    cases.push_back({"channel count", image, -5});
  }
  image = good;
  putInt16At(image, 12 + 16 * C, 0);
  cases.push_back({"no notes per channel", image, -5});
  // One channel: (1 + 1) * 16384 = 32768 entries, one more than the model holds.
  SongFile wide = makeSong({{65}}, 1);
  wide.notesPerChannel = 16384;
  cases.push_back({"stream of 32768 entries", buildSongFile(wide), -5});
  return cases;
}

TEST_F(LoaderTest, ABadFileLeavesTheSongTheChipAndTheFilesAsTheyWere) {
  // All cases run on one machine without a reload between them, so the first song has to survive
  // the whole series.
  for (const BadFile& bad : badFiles()) {
    SCOPED_TRACE(std::string(bad.what) + ", " + std::to_string(bad.image.size()) + " bytes");
    dir.write("BAD.VSL", bad.image);
    EXPECT_EQ(loadSong(m.program, "BAD.VSL"), bad.result);
    expectUnchanged();
  }
}

TEST_F(LoaderTest, SomethingThatIsNotAReadableFileFailsAsMissing) {
  std::filesystem::create_directory(dir.path() / "SONGDIR.VSL");
  // Opening a pipe for reading normally blocks until a writer comes, so a loader that simply
  // opened it would hang here.
  ASSERT_EQ(mkfifo((dir.path() / "PIPE.VSL").c_str(), 0600), 0);
  for (const char* name : {"NOSUCH.VSL", "SONGDIR.VSL", "PIPE.VSL", "NODIR\\X.VSL", ""}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(loadSong(m.program, name), -1);
    expectUnchanged();
  }
}

TEST_F(LoaderTest, AFileWithoutReadPermissionFailsAsMissing) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  auto path = dir.write("LOCKED.VSL", goodImage());
  std::filesystem::permissions(path, std::filesystem::perms::none);
  EXPECT_EQ(loadSong(m.program, "LOCKED.VSL"), -1);
  expectUnchanged();
}

struct VersionCase {
  float version;
  int16_t result;
};

TEST_F(LoaderTest, TheResultIsTheVersionTimesAHundredAndOldVersionsStillLoad) {
  // The sign of the result does not tell success from failure: version -1.0 gives -100 with the
  // song loaded. A product beyond 16 bits, as from -1e30, is expected as the lowest int16_t.
  for (VersionCase c : {VersionCase{1.11f, 111}, {1.0f, 100}, {0.5f, 50}, {0.0f, 0}, {-1.0f, -100},
                        {-1e30f, -32768}}) {
    SCOPED_TRACE(c.version);
    SongFile f = makeSong({{65}, {66}}, 3, c.version);
    dir.write("V.VSL", buildSongFile(f));
    EXPECT_EQ(loadSong(m.program, "V.VSL"), c.result);
    // Loaded completely, whatever the version says.
    EXPECT_EQ(m.program.song.header.channelCount, 3);
    EXPECT_EQ(m.program.song.header.version, c.version);
  }
}

TEST_F(LoaderTest, AGoodFileResetsTheChipProgramsEachChannelAndPreparesPlayback) {
  SongFile f = makeSong({{65, 66, 67}, {68, 69, 70}}, 3);
  // The flags must arrive as stored, -1 included, not reduced to 0 or 1.
  f.enabled = {1, 0, -1};
  dir.write("NEW.VSL", buildSongFile(f));
  // Written as NEW.VSL and asked for in lower case: the lookup ignores case, as DOS does.
  ASSERT_EQ(loadSong(m.program, "new.vsl"), 111);

  std::vector<CardEvent> fm = m.recorder.fm();
  // First a write to each register from 1 to 0xF5, which is 245, then eight instrument registers
  // for each channel: 269 in all.
  ASSERT_EQ(fm.size(), 245u + 3 * 8);
  for (int reg = 1; reg <= 0xF5; ++reg) EXPECT_EQ(fm[size_t(reg - 1)].reg, reg);
  // Modulator offsets of the chip's first three channels; the carrier lies 3 higher, hence the
  // pairs 0x20 and 0x23. For c = 1 and i = 3, write 256 goes to 0x43 + 1 = 0x44. A fourth channel
  // would not continue at 3 but at 8.
  const int offsets[] = {0, 1, 2};
  const uint8_t order[] = {0x20, 0x23, 0x40, 0x43, 0x60, 0x63, 0x80, 0x83};
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 8; ++i) EXPECT_EQ(fm[size_t(245 + c * 8 + i)].reg, order[i] + offsets[c]);

  const Song& song = m.program.song;
  EXPECT_EQ(song.header, (SongHeader{1.11f, 3, 2}));
  // Channels count from 1, so three of them need four elements.
  ASSERT_EQ(song.channels.size(), 4u);
  for (int c = 1; c <= 3; ++c) {
    const ChannelState& ch = song.channels[size_t(c)];
    EXPECT_EQ(ch.enabled, f.enabled[size_t(c - 1)]);
    EXPECT_EQ(ch.position, 1);
    EXPECT_EQ(ch.octave, 4);
    EXPECT_EQ(ch.tempoFactor, 1.0f);
    EXPECT_EQ(ch.noteLength, 0.0f);
  }
  // (C + 1) * N = 8 entries: the six stored ones, row by row, then zeros.
  EXPECT_EQ(song.NoteStream, (std::vector<int16_t>{0, 65, 66, 67, 68, 69, 70, 0, 0}));
}

TEST_F(LoaderTest, TheStreamHoldsTheNoteBytesUpToTheFilesLastByteAndItsCapacity) {
  struct Case {
    const char* what;
    std::vector<uint8_t> note_area;  // everything after the enabled flags
    std::vector<int16_t> stream;     // entries 1 to (C + 1) * N = 4
  };
  // The file's last byte is never taken: 41 00 42 01 gives 0x41 and then 0x42 rather than 0x0142,
  // and a single byte gives nothing. In the longest case the capacity of four entries ends the
  // reading first.
  const std::vector<Case> cases = {
      {"even length: the last entry keeps its low byte", {0x41, 0x00, 0x42, 0x01}, {0x41, 0x42, 0, 0}},
      {"one byte: nothing stored", {0x41}, {0, 0, 0, 0}},
      {"none at all", {}, {0, 0, 0, 0}},
      {"longer than the stream", {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 0}, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SongFile f = makeSong({{0}, {0}}, 1);
    f.noteBytes = c.note_area;
    std::vector<uint8_t> image = buildSongFile(f);
    image.pop_back();  // the writer's padding byte: the case gives the whole area
    dir.write("AREA.VSL", image);
    ASSERT_EQ(loadSong(m.program, "AREA.VSL"), 111);
    // Entry 0 is left out, since the notes start at 1.
    std::vector<int16_t> stream(m.program.song.NoteStream.begin() + 1, m.program.song.NoteStream.end());
    EXPECT_EQ(stream, c.stream);
  }
}

TEST_F(LoaderTest, TenChannelsLoadButTheTenthHasNoInstrumentOnTheChip) {
  dir.write("TEN.VSL", buildSongFile(makeSong({{65}}, 10)));
  ASSERT_EQ(loadSong(m.program, "TEN.VSL"), 111);
  EXPECT_EQ(m.program.song.header.channelCount, 10);
  // The chip has nine melodic channels, so 72 instrument writes follow the reset instead of 80.
  EXPECT_EQ(m.recorder.fm().size(), 245u + 9 * 8);
}

TEST_F(LoaderTest, TheLargestStreamLoads) {
  // 7 * 4681 = 32767 entries, the most the model holds.
  SongFile f = makeSong({{65}}, 6);
  f.notesPerChannel = 4681;
  dir.write("BIG.VSL", buildSongFile(f));
  EXPECT_EQ(loadSong(m.program, "BIG.VSL"), 111);
  EXPECT_EQ(m.program.song.noteStreamLength(), 32767);
}

// The bytes this process has read so far (the kernel's count).
uint64_t bytesReadSoFar() {
  std::ifstream io("/proc/self/io");
  for (std::string key; io >> key;) {
    uint64_t value = 0;
    io >> value;
    // This counts what read calls returned, even from the page cache, so a file just written is
    // counted as well.
    if (key == "rchar:") return value;
  }
  return 0;
}

// A gigabyte of (sparse) data after a full stream: the loader reads the
// part the format can use and stops, so time and memory do not depend on
// the file's size, and what it stores is what the short file gives.
TEST_F(LoaderTest, AFileOfAnySizeIsReadOnlyAsFarAsTheFormatCanUse) {
  SongFile f = makeSong({{65, 66, 67, 68, 69, 70, 71, 65, 66, 67}}, 10);
  // This gives 2978 notes: 11 * 2978 = 32758 entries fit, while 2979 would make 32769.
  f.notesPerChannel = 32767 / 11;  // the longest stream ten channels can have
  // Seven bytes more than the stream holds, so the rule about the last byte does not touch its
  // final entry.
  f.noteBytes.resize(size_t(2) * 11 * f.notesPerChannel + 7, 0x11);
  std::vector<uint8_t> image = buildSongFile(f);
  image.pop_back();
  dir.write("SHORT.VSL", image);
  ASSERT_EQ(loadSong(m.program, "SHORT.VSL"), 111);
  const std::vector<int16_t> expected = m.program.song.NoteStream;

  const auto huge = dir.write("HUGE.VSL", image);
  std::filesystem::resize_file(huge, uint64_t(1) << 30);
  const uint64_t read_before = bytesReadSoFar();
  ASSERT_EQ(loadSong(m.program, "HUGE.VSL"), 111);
  const uint64_t read = bytesReadSoFar() - read_before;
  // The 4096 leaves room for other reads in the process, among them the first look at the counter
  // itself.
  EXPECT_LT(read, uint64_t(kLongestUsefulSongFileBytes) + 4096) << read << " bytes read";
  EXPECT_EQ(m.program.song.NoteStream, expected);
  EXPECT_EQ(m.pc.hostFiles().openCount(), 0);
}

}  // namespace
}  // namespace vorsel::testing
