// SPDX-License-Identifier: LGPL-2.1-or-later
// The headless captures: screenshots, text dumps, the WAV file and the I/O log,
// each read back from the file it wrote.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "captures/io_log.h"
#include "captures/png_writer.h"
#include "captures/text_dump.h"
#include "captures/audio_file.h"
#include "machine/port_bus.h"
#include "machine/vga.h"

namespace vorsel {
namespace {

namespace fs = std::filesystem;

// Drives the capture writers with known input and checks the results by parsing the written files
// back. Screen tests set up a Vga, partly through DAC port writes on the shared bus, save it, and
// compare the decoded PNG or dump with what was put in. Audio and log tests follow the order open,
// feed, close, then compare bytes, while the log's row formatting is also checked directly,
// without a file. Writers report failure by returning false and filling an error string, which the
// missing-directory tests inspect. The fixture gives its tests a fresh directory and removes it
// afterwards.
class CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Test name plus process id keeps test processes running at the same time out of each other's
    // directories.
    dir_ = fs::temp_directory_path() /
           ("vorsel-" + std::string(info->name()) + "-" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  // Runs even after a failed ASSERT has left the test body, and after the body's local writers
  // have been destroyed.
  void TearDown() override { fs::remove_all(dir_); }
  std::string file(const std::string& name) const { return (dir_ / name).string(); }

  // Must stay declared before vga: members are constructed in declaration order, and vga is built
  // from the bus.
  PortBus bus;
  Vga vga{bus};

 private:
  fs::path dir_;
};

// Binary mode keeps the bytes exact. A file that can't be opened gives an empty vector, so callers
// notice it through their size or content checks.
std::vector<uint8_t> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A final newline adds no extra entry, but an empty line in the middle is kept: "a\n\nb\n" gives
// three lines. The line counts of the text dump test rely on both.
std::vector<std::string> readLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A PNG as libpng decodes it.
struct DecodedPng {
  // Becomes true only once the whole file, trailer included, has been read.
  bool ok = false;
  png_uint_32 width = 0, height = 0;
  int bit_depth = 0, colour_type = 0;
  std::vector<png_color> palette;
  // Palette indices, one byte per pixel, row after row with no padding.
  std::vector<uint8_t> pixels;
};

DecodedPng decodePng(const std::string& path) {
  DecodedPng result;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return result;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // With no error handlers installed, libpng reports a fatal error by jumping back here, so the
  // reading calls below need no checks of their own. This branch has to release what they would
  // have left open.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    result.ok = false;
    return result;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  png_get_IHDR(png, info, &result.width, &result.height, &result.bit_depth, &result.colour_type, nullptr,
               nullptr, nullptr);
  png_colorp colours = nullptr;
  int count = 0;
  // The palette pointer refers to memory owned by the info struct, so the entries are copied out
  // before that struct is destroyed.
  if (png_get_PLTE(png, info, &colours, &count)) result.palette.assign(colours, colours + count);
  // Width times height bytes fits 8-bit images of one channel, the format the tests expect.
  // Widening first keeps the product out of 32-bit arithmetic.
  result.pixels.resize(size_t(result.width) * result.height);
  for (png_uint_32 y = 0; y < result.height; ++y) png_read_row(png, &result.pixels[size_t(y) * result.width], nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  result.ok = true;
  return result;
}

// The chunk types of a PNG file, in order.
std::vector<std::string> pngChunks(const std::vector<uint8_t>& bytes) {
  std::vector<std::string> chunks;
  // Skips the 8-byte signature. A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte
  // CRC, so the next one starts 12 + length further on: IHDR at 8 with 13 data bytes puts the next
  // chunk at 33.
  for (size_t at = 8; at + 8 <= bytes.size();) {
    // PNG lengths are big-endian, unlike the WAV fields read by le32 and le16.
    const uint32_t length = uint32_t(bytes[at]) << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3];
    chunks.emplace_back(bytes.begin() + at + 4, bytes.begin() + at + 8);
    at += 12 + length;
  }
  return chunks;
}

// The top byte is cast before shifting because it would otherwise be promoted to a signed int and
// could reach the sign bit. Bytes 44 AC 00 00 give 44100.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t le16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

// --- Screenshots -------------------------------------------------------------

TEST_F(CaptureTest, GivenAGraphicsScreenAndAChangedDac_WhenSaved_ThenThePngHoldsTheColourNumbersAndTheScaledDac) {
  vga.setMode(Vga::Mode::Graphics);
  // Stripes three pixels wide that move by 7 colours per row, so an image shifted by a row no
  // longer matches. Pixel (4, 1) gets 4 / 3 + 7 = 8.
  for (int y = 0; y < Vga::kHeight; ++y)
    for (int x = 0; x < Vga::kWidth; ++x) vga.setPixel(x, y, uint8_t((x / 3 + y * 7) % 16));
  // 6-bit values and their 8-bit equivalents, rounded to nearest.
  struct Level {
    uint8_t six, eight;
  };
  // The scale is six * 255 / 63: 32 gives 129.5 and so 130, where truncation would give 129. For
  // each value the list also holds its complement to 63, which the green check below needs.
  const Level levels[] = {{0, 0}, {1, 4}, {21, 85}, {31, 125}, {32, 130}, {42, 170}, {62, 251}, {63, 255}};
  // The index is set once; the DAC moves to the next entry after each red, green, blue triple, so
  // the loop fills entries 0 to 7. Green gets the complement so that a misplaced green component
  // shows.
  bus.out(Vga::kDacWriteIndexPort, 0);
  for (const Level& level : levels) {
    bus.out(Vga::kDacDataPort, level.six);
    bus.out(Vga::kDacDataPort, uint8_t(63 - level.six));
    bus.out(Vga::kDacDataPort, level.six);
  }

  std::string error;
  ASSERT_TRUE(writeScreenPng(file("shot.png"), vga, error)) << error;
  const DecodedPng png = decodePng(file("shot.png"));

  ASSERT_TRUE(png.ok);
  EXPECT_EQ(png.width, 640u);
  EXPECT_EQ(png.height, 480u);
  EXPECT_EQ(png.bit_depth, 8);
  EXPECT_EQ(png.colour_type, PNG_COLOR_TYPE_PALETTE);
  ASSERT_EQ(png.palette.size(), 16u);
  // Looks up the expected 8-bit value by 6-bit value. Slots without a level stay null, so a level
  // added without its complement would make the green check dereference null.
  const Level* by_six[64] = {};
  for (const Level& level : levels) by_six[level.six] = &level;
  for (size_t i = 0; i < std::size(levels); ++i) {
    SCOPED_TRACE(int(levels[i].six));
    EXPECT_EQ(png.palette[i].red, levels[i].eight);
    EXPECT_EQ(png.palette[i].green, by_six[63 - levels[i].six]->eight);
    EXPECT_EQ(png.palette[i].blue, levels[i].eight);
  }
  EXPECT_EQ(png.palette[15].red, 255);  // untouched entries keep the standard white
  EXPECT_TRUE(std::equal(png.pixels.begin(), png.pixels.end(), vga.pixels()));
}

TEST_F(CaptureTest, GivenTheSameScreen_WhenSavedTwice_ThenTheFilesAreIdenticalAndCarryNoTimeOrText) {
  vga.setMode(Vga::Mode::Graphics);
  vga.drawGridCharacter(0, 0, 'A', 14);
  std::string error;
  ASSERT_TRUE(writeScreenPng(file("a.png"), vga, error)) << error;
  ASSERT_TRUE(writeScreenPng(file("b.png"), vga, error)) << error;

  const std::vector<uint8_t> a = readBytes(file("a.png")), b = readBytes(file("b.png"));
  EXPECT_EQ(a, b);
  const std::vector<std::string> chunks = pngChunks(a);
  // Four chunks are the least that leave room for an IDAT between PLTE and IEND, and the indexing
  // below depends on them.
  ASSERT_GE(chunks.size(), 4u);
  EXPECT_EQ(chunks.front(), "IHDR");
  EXPECT_EQ(chunks[1], "PLTE");
  EXPECT_EQ(chunks.back(), "IEND");
  // Any time or text chunk between the palette and the end would fail here.
  for (size_t i = 2; i + 1 < chunks.size(); ++i) EXPECT_EQ(chunks[i], "IDAT");
}

TEST_F(CaptureTest, GivenTheTextScreenAndAChangedDac_WhenSaved_ThenThePngIsTheRenderedTextInStandardColours) {
  vga.setMode(Vga::Mode::Text);
  // Attribute 0x1E is foreground 14 on background 1, so the cell uses the very entry that the DAC
  // writes below turn black.
  vga.setTextCell(3, 10, 'Q', 0x1E);
  // The last cell of the screen, to catch a picture cut short at the right or bottom edge.
  vga.setTextCell(24, 79, 0xDB, 0x0C);
  bus.out(Vga::kDacWriteIndexPort, 14);
  bus.out(Vga::kDacDataPort, 0);
  bus.out(Vga::kDacDataPort, 0);
  bus.out(Vga::kDacDataPort, 0);

  std::string error;
  ASSERT_TRUE(writeScreenPng(file("text.png"), vga, error)) << error;
  const DecodedPng png = decodePng(file("text.png"));

  ASSERT_TRUE(png.ok);
  EXPECT_EQ(png.width, 640u);
  EXPECT_EQ(png.height, 400u);
  std::vector<uint8_t> rendered;
  vga.renderText(rendered);
  EXPECT_EQ(png.pixels, rendered);
  ASSERT_EQ(png.palette.size(), 16u);
  EXPECT_EQ(png.palette[14].red, 255);  // yellow, not the DAC's black
  EXPECT_EQ(png.palette[14].green, 255);
  EXPECT_EQ(png.palette[14].blue, 85);
}

TEST_F(CaptureTest, GivenAMissingDirectory_WhenAScreenshotIsSaved_ThenItFailsNamingTheFile) {
  std::string error;
  // file() only builds the name, so the subdirectory does not exist and the writer can't create
  // its file there.
  const std::string path = file("no-such-dir/shot.png");
  EXPECT_FALSE(writeScreenPng(path, vga, error));
  EXPECT_NE(error.find(path), std::string::npos) << error;
}

// --- Text dump ---------------------------------------------------------------

TEST_F(CaptureTest, GivenATextScreen_WhenDumped_ThenCharactersAreUtf8LinesAndAttributesAreHexLines) {
  vga.setMode(Vga::Mode::Text);
  vga.setTextCell(0, 0, 'H', 0x1F);
  vga.setTextCell(0, 1, 0xC9, 0xAB);  // ╔
  vga.setTextCell(0, 2, 0x01, 0x07);  // ☺
  vga.setTextCell(24, 79, 'z', 0x70);

  std::string error;
  ASSERT_TRUE(writeTextDump(file("screen.txt"), vga, error)) << error;
  const std::vector<uint8_t> bytes = readBytes(file("screen.txt"));
  const std::string text(bytes.begin(), bytes.end());
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  const std::vector<std::string> lines = readLines(text);

  // 25 rows of characters, an empty separator line, then 25 rows of attributes.
  ASSERT_EQ(lines.size(), 51u);
  EXPECT_EQ(lines[0].substr(0, 1 + 3 + 3), "H\xE2\x95\x94\xE2\x98\xBA");
  EXPECT_EQ(lines[0].size(), 80u + 2 + 2);  // two 3-byte characters
  for (int row = 1; row < 25; ++row) EXPECT_EQ(lines[row].size(), 80u) << row;
  EXPECT_EQ(lines[24].back(), 'z');
  EXPECT_EQ(lines[25], "");
  for (int row = 26; row < 51; ++row) {
    ASSERT_EQ(lines[row].size(), 160u) << row;
    EXPECT_EQ(lines[row].find_first_not_of("0123456789ABCDEF"), std::string::npos) << row;
  }
  // Cells 0 to 3: the three attributes set above, then 07 from a cell the test never touched.
  EXPECT_EQ(lines[26].substr(0, 8), "1FAB0707");
  // Offset 156 is cell 78, so this reads its untouched 07 followed by the 70 set in cell 79.
  EXPECT_EQ(lines[50].substr(156), "0770");
}

// --- WAV ---------------------------------------------------------------------

TEST_F(CaptureTest, GivenSamplesAppendedInTwoParts_WhenClosed_ThenTheHeaderDescribesThemAndTheDataFollows) {
  AudioFile wav;
  std::string error;
  ASSERT_TRUE(wav.open(file("out.wav"), {}, error)) << error;
  const int16_t first[] = {1, -2, 0x1234, -32768};
  const int16_t second[] = {32767, 0};
  // The count is in stereo frames, not samples: four values are two frames. With the second part
  // that makes 3 frames of 4 bytes, the 12 data bytes expected below.
  ASSERT_TRUE(wav.append(first, 2, error)) << error;
  ASSERT_TRUE(wav.append(second, 1, error)) << error;
  ASSERT_TRUE(wav.close(error)) << error;

  const std::vector<uint8_t> b = readBytes(file("out.wav"));
  ASSERT_EQ(b.size(), 44u + 12);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  // The RIFF size leaves out its own 8-byte preamble: 56 bytes of file less 8 is 48.
  EXPECT_EQ(le32(b, 4), 36u + 12);
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(le32(b, 16), 16u);      // fmt chunk size
  EXPECT_EQ(le16(b, 20), 1);        // PCM
  EXPECT_EQ(le16(b, 22), 2);        // stereo
  EXPECT_EQ(le32(b, 24), 44100u);   // frames per second
  EXPECT_EQ(le32(b, 28), 176400u);  // bytes per second
  EXPECT_EQ(le16(b, 32), 4);        // bytes per frame
  EXPECT_EQ(le16(b, 34), 16);       // bits per sample
  EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
  EXPECT_EQ(le32(b, 40), 12u);
  const std::vector<uint8_t> data(b.begin() + 44, b.end());
  // Samples are little-endian two's complement: -2 becomes FE FF and -32768 becomes 00 80.
  EXPECT_EQ(data, (std::vector<uint8_t>{0x01, 0x00, 0xFE, 0xFF, 0x34, 0x12, 0x00, 0x80, 0xFF, 0x7F, 0x00, 0x00}));
}

// An unfinished WAV (a run that ended by an error) must not replace what
// the name held: the file appears only when closed.
TEST_F(CaptureTest, GivenAWavLeftOpen_WhenTheWriterIsDestroyed_ThenTheEarlierFileStaysAndNoOtherIsLeft) {
  {
    // The temporary stream closes at the end of this statement, so the old content is on disk
    // before the writer opens the same name.
    std::ofstream(file("out.wav")) << "earlier";
    AudioFile wav;
    std::string error;
    ASSERT_TRUE(wav.open(file("out.wav"), {}, error)) << error;
    const std::vector<int16_t> silence(2 * 100, 0);
    ASSERT_TRUE(wav.append(silence.data(), 100, error)) << error;
  }
  const std::vector<uint8_t> b = readBytes(file("out.wav"));
  EXPECT_EQ(std::string(b.begin(), b.end()), "earlier");
  // Counts the directory's entries: one means that the abandoned recording left no partial file
  // beside the earlier one.
  EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(file("out.wav")).parent_path()), fs::directory_iterator()), 1);
}

// --- I/O log -----------------------------------------------------------------

TEST(CaptureIoLog, GivenCardEvents_WhenFormatted_ThenTimesAreExactAndRegistersAreUpperCaseHex) {
  struct Case {
    CardEvent event;
    const char* row;
  };
  // Times are microseconds printed as seconds with six decimals, and a beep leaves register and
  // value empty. Near 4e18 neighbouring doubles are 512 apart, so the final 1 survives only in
  // integer arithmetic.
  const Case cases[] = {
      {{1234567, CardDevice::Fm, 0xB0, 0x2A}, "1.234567,fm,B0,2A"},
      {{0, CardDevice::Mixer, 0x26, 0x0F}, "0.000000,mixer,26,0F"},
      {{250000, CardDevice::Beep, 0, 0}, "0.250000,beep,,"},
      {{999999, CardDevice::Fm, 0x01, 0xFF}, "0.999999,fm,01,FF"},
      // Beyond a float's or double's exact microseconds.
      {{4000000000000000001ull, CardDevice::Fm, 0xBD, 0xE0}, "4000000000000.000001,fm,BD,E0"},
  };
  for (const Case& c : cases) EXPECT_EQ(ioLogRow(c.event), c.row);
}

TEST_F(CaptureTest, GivenAnOpenIoLog_WhenEventsArriveAndItCloses_ThenTheFileIsTheHeaderAndOneRowPerEvent) {
  IoLog log;
  std::string error;
  ASSERT_TRUE(log.open(file("io.csv"), error)) << error;
  // Events go in through the observer interface that IoLog implements, not through the log's own
  // type.
  CardEventObserver& observer = log;
  observer.onCardEvent({10, CardDevice::Fm, 0x20, 0x01});
  observer.onCardEvent({2000000, CardDevice::Beep, 0, 0});
  ASSERT_TRUE(log.close(error)) << error;

  const std::vector<uint8_t> bytes = readBytes(file("io.csv"));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
            "time,device,register,value\n0.000010,fm,20,01\n2.000000,beep,,\n");
}

TEST_F(CaptureTest, GivenAMissingDirectory_WhenTheLogsAreOpened_ThenOpeningFailsNamingTheFile) {
  const std::string path = file("no-such-dir/capture");
  std::string error;
  IoLog log;
  EXPECT_FALSE(log.open(path, error));
  EXPECT_NE(error.find(path), std::string::npos) << error;
  // Without this the path left by the log's failure would satisfy the WAV check below.
  error.clear();
  AudioFile wav;
  EXPECT_FALSE(wav.open(path, {}, error));
  EXPECT_NE(error.find(path), std::string::npos) << error;
}

}  // namespace
}  // namespace vorsel
