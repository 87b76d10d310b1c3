// SPDX-License-Identifier: LGPL-2.1-or-later
// The exported register streams, each read back from its file: the VGM and
// DRO files by our own reading and by libadplug's players, as another
// program would play them.
#include <adplug/dro2.h>
#include <adplug/fprovide.h>
#include <adplug/opl.h>
#include <adplug/vgm.h>
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <tuple>

#include "captures/dro_writer.h"
#include "captures/vgm_writer.h"
#include "machine/synth.h"
#include "export_fixture.h"

namespace vorsel::testing {
namespace {

namespace fs = std::filesystem;

// A register write at a position in a file's own clock (samples, ms).
using Write = std::tuple<uint64_t, int, int>;

// The FM rows of an I/O log up to the end of the run, with the time as given.
struct LoggedWrite {
  uint64_t time_us;
  int reg, value;
};
std::vector<LoggedWrite> readIoLogFm(const fs::path& path, uint64_t end_us) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);  // the header
  std::vector<LoggedWrite> writes;
  while (std::getline(in, line)) {
    std::istringstream row(line);
    std::string time, device, reg, value;
    std::getline(row, time, ','), std::getline(row, device, ','), std::getline(row, reg, ','), std::getline(row, value);
    if (device != "fm") continue;
    const size_t dot = time.find('.');
    const uint64_t t = std::stoull(time.substr(0, dot)) * 1000000 + std::stoull(time.substr(dot + 1));
    if (t <= end_us) writes.push_back({t, std::stoi(reg, nullptr, 16), std::stoi(value, nullptr, 16)});
  }
  return writes;
}

// libadplug's chip interface, recording what a player writes and when, in
// the player's own clock.
struct RecordingOpl : Copl {
  std::vector<Write> writes;
  uint64_t position = 0;
  bool recording = false;
  void write(int reg, int val) override {
    if (recording) writes.emplace_back(position, reg, val);
  }
  void init() override {}
};

// Plays a file through one of libadplug's players; positions advance by the
// period the player asks for after each update, in units of 1 / clock_hz.
template <typename Player>
std::vector<Write> playBack(const fs::path& path, double clock_hz, uint64_t& length, std::string& title) {
  RecordingOpl opl;
  Player player(&opl);
  if (!player.load(path.string(), CProvider_Filesystem())) return {};
  title = player.gettitle();
  opl.recording = true;
  for (int updates = 0; updates < 10'000'000 && player.update(); ++updates)
    opl.position += uint64_t(std::llround(clock_hz / player.getrefresh()));
  length = opl.position;
  return opl.writes;
}

// Our own reading of a VGM file's commands: the writes at their samples, and
// where the waits end.
std::vector<Write> decodeVgm(const std::vector<uint8_t>& b, uint64_t& length, bool& well_formed) {
  std::vector<Write> writes;
  uint64_t position = 0;
  size_t at = 0x34 + le32(b, 0x34);
  const size_t gd3 = 0x14 + le32(b, 0x14);
  well_formed = false;
  // The write command of the chip the header names: a YMF262's first bank,
  // or a YM3812.
  const uint8_t write = le32(b, 0x5C) ? 0x5E : 0x5A;
  while (at < gd3) {
    const uint8_t c = b[at];
    if (c == write) {
      writes.emplace_back(position, b.at(at + 1), b.at(at + 2));
      at += 3;
    } else if (c == 0x61) {
      position += le16(b, at + 1), at += 3;
    } else if (c == 0x62 || c == 0x63) {
      position += c == 0x62 ? 735 : 882, ++at;
    } else if ((c & 0xF0) == 0x70) {
      position += (c & 0x0F) + 1u, ++at;
    } else {
      // Only the end command may close the data, right before the tag.
      well_formed = c == 0x66 && at + 1 == gd3;
      break;
    }
  }
  length = position;
  return writes;
}

// Our own reading of a DRO file's pairs: the writes at their milliseconds.
std::vector<Write> decodeDro(const std::vector<uint8_t>& b, uint64_t& length, bool& well_formed) {
  std::vector<Write> writes;
  const uint8_t short_delay = b.at(0x17), long_delay = b.at(0x18);
  const size_t codes = b.at(0x19);
  const size_t data = DroWriter::kFixedHeaderBytes + codes;
  uint64_t ms = 0;
  well_formed = le32(b, 0x0C) * 2 == b.size() - data;
  for (size_t at = data; at + 1 < b.size(); at += 2) {
    if (b[at] == short_delay)
      ms += b[at + 1] + 1u;
    else if (b[at] == long_delay)
      ms += (b[at + 1] + 1u) * 256;
    else if (b[at] < codes)
      writes.emplace_back(ms, b[DroWriter::kFixedHeaderBytes + b[at]], b[at + 1]);
    else
      well_formed = false;
  }
  length = ms;
  return writes;
}

// Registers and values in order, without the times.
std::vector<std::pair<int, int>> registersOf(const std::vector<Write>& writes) {
  std::vector<std::pair<int, int>> out;
  for (const auto& [position, reg, value] : writes) out.emplace_back(reg, value);
  return out;
}

// A bundled song played for 12 s with every export.
class BundledSongExports : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    ProgramRun run(12);
    run.options.command_tail = std::string(VORSEL_SOURCE_DIR) + "/songs/DEMO.VSL";
    run.options.io_log_path = "run.csv";
    run.options.vgm_path = "run.vgm";
    run.options.dro_path = "run.dro";
    run.options.audio_path = "run.wav";
    ASSERT_EQ(run.go(), 0);
    end_us_ = run.session->endTimeUs();
    logged_ = new std::vector<LoggedWrite>(readIoLogFm(dir_->path() / "run.csv", end_us_));
  }
  static void TearDownTestSuite() {
    delete logged_;
    delete dir_;
  }
  static fs::path file(const char* name) { return dir_->path() / name; }

  static TempDir* dir_;
  static uint64_t end_us_;
  static std::vector<LoggedWrite>* logged_;
};
TempDir* BundledSongExports::dir_ = nullptr;
uint64_t BundledSongExports::end_us_ = 0;
std::vector<LoggedWrite>* BundledSongExports::logged_ = nullptr;

TEST_F(BundledSongExports, TheVgmHeaderCommandsAndTagDescribeTheRun) {
  const std::vector<uint8_t> b = readFile(file("run.vgm"));
  ASSERT_GT(b.size(), VgmWriter::kHeaderBytes);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "Vgm ");
  EXPECT_EQ(le32(b, 0x04), b.size() - 4);
  EXPECT_EQ(le32(b, 0x08), 0x151u);
  EXPECT_EQ(le32(b, 0x5C), 14318180u);  // the default card's YMF262
  EXPECT_EQ(le32(b, 0x50), 0u);
  EXPECT_EQ(le32(b, 0x1C), 0u);  // no loop
  const uint32_t data = 0x34 + le32(b, 0x34);
  const uint32_t gd3 = 0x14 + le32(b, 0x14);
  const uint64_t total = le32(b, 0x18);
  // The run's length, in the WAV's own frames.
  EXPECT_EQ(total, uint64_t(end_us_) * 44100 / 1000000);
  EXPECT_EQ(2 * total, readWavSamples(file("run.wav")).size());

  // The data end with the end command right before the tag; the waits add
  // up to the total; one write command per FM write of the run.
  uint64_t length = 0;
  bool well_formed = false;
  EXPECT_EQ(decodeVgm(b, length, well_formed).size(), logged_->size());
  EXPECT_TRUE(well_formed);
  EXPECT_EQ(data, VgmWriter::kHeaderBytes);
  EXPECT_LT(data, gd3);
  EXPECT_EQ(length, total);

  // GD3: 11 UTF-16 strings; the track is the song's file name, the system Vorsel.
  ASSERT_EQ(std::string(b.begin() + gd3, b.begin() + gd3 + 4), "Gd3 ");
  EXPECT_EQ(le32(b, gd3 + 4), 0x100u);
  EXPECT_EQ(gd3 + 12 + le32(b, gd3 + 8), b.size());
  std::vector<std::string> strings(1);
  for (size_t i = gd3 + 12; i + 1 < b.size(); i += 2) {
    const uint16_t unit = le16(b, i);
    if (unit == 0)
      strings.emplace_back();
    else
      strings.back() += char(unit);
  }
  strings.pop_back();
  ASSERT_EQ(strings.size(), 11u);
  EXPECT_EQ(strings[0], "DEMO.VSL");
  EXPECT_EQ(strings[4], "Vorsel");
}

TEST_F(BundledSongExports, TheVgmHoldsTheIoLogsRegistersAtTheirSamples) {
  std::vector<Write> expected;
  for (const LoggedWrite& w : *logged_) expected.emplace_back(vgmSampleAt(w.time_us), w.reg, w.value);
  ASSERT_GT(expected.size(), 500u);
  uint64_t length = 0;
  bool well_formed = false;
  EXPECT_EQ(decodeVgm(readFile(file("run.vgm")), length, well_formed), expected);
  // libadplug's player merges short waits into its refresh, so only its order
  // of writes and the tag are compared.
  std::string title;
  EXPECT_EQ(registersOf(playBack<CvgmPlayer>(file("run.vgm"), 44100.0, length, title)), registersOf(expected));
  EXPECT_EQ(title, "DEMO.VSL");
}

TEST_F(BundledSongExports, TheDroHeaderAndPairsDescribeTheRun) {
  const std::vector<uint8_t> b = readFile(file("run.dro"));
  ASSERT_GT(b.size(), DroWriter::kFixedHeaderBytes);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 8), "DBRAWOPL");
  EXPECT_EQ(le16(b, 0x08), 2);
  EXPECT_EQ(le16(b, 0x0A), 0);
  EXPECT_EQ(le32(b, 0x10), end_us_ / 1000);  // the run's length in ms
  EXPECT_EQ(b[0x14], 2);                      // the default card's OPL3
  EXPECT_EQ(b[0x15], 0);
  EXPECT_EQ(b[0x16], 0);
  const uint8_t short_delay = b[0x17], long_delay = b[0x18];
  const size_t codes = b[0x19];
  EXPECT_LE(codes, 128u);
  // The delay codes lie outside the codemap, or a reader takes them for registers.
  EXPECT_GE(short_delay, codes);
  EXPECT_GE(long_delay, codes);
  EXPECT_NE(short_delay, long_delay);
  const size_t data = DroWriter::kFixedHeaderBytes + codes;
  EXPECT_EQ(le32(b, 0x0C) * 2, b.size() - data);  // pairs

  uint64_t ms = 0;
  bool well_formed = false;
  const std::vector<Write> writes = decodeDro(b, ms, well_formed);
  EXPECT_TRUE(well_formed);
  EXPECT_EQ(ms, end_us_ / 1000);
  size_t opl2_writes = 0;
  for (const LoggedWrite& w : *logged_) opl2_writes += DroWriter::codeOf(uint8_t(w.reg)) != 0xFF;
  EXPECT_EQ(writes.size(), opl2_writes);
}

TEST_F(BundledSongExports, TheDroHoldsTheIoLogsChipRegistersAtTheirMilliseconds) {
  std::vector<Write> expected;
  size_t dropped = 0;
  for (const LoggedWrite& w : *logged_) {
    if (DroWriter::codeOf(uint8_t(w.reg)) == 0xFF) {
      // Only registers an OPL2 does not have are left out.
      EXPECT_TRUE(w.reg == 0x05 || w.reg == 0x06 || w.reg == 0x07 || (w.reg >= 0x09 && w.reg <= 0x1F) ||
                  (w.reg & 0x1F) >= 0x16 || (w.reg & 0x07) >= 6 || w.reg >= 0xF6 ||
                  (w.reg >= 0xA9 && w.reg <= 0xAF) || (w.reg >= 0xB9 && w.reg <= 0xBC) || w.reg >= 0xBE)
          << std::hex << w.reg;
      ++dropped;
      continue;
    }
    expected.emplace_back(w.time_us / 1000, w.reg, w.value);
  }
  EXPECT_GT(dropped, 0u);  // the chip resets write every register
  ASSERT_GT(expected.size(), 300u);
  uint64_t length = 0;
  bool well_formed = false;
  EXPECT_EQ(decodeDro(readFile(file("run.dro")), length, well_formed), expected);
  std::string title;
  EXPECT_EQ(playBack<Cdro2Player>(file("run.dro"), 1000.0, length, title), expected);
  EXPECT_EQ(length, end_us_ / 1000);
}

// Gaps of every size the encoders treat apart, read back.
TEST(ExportWaits, EveryGapComesBackAsWritten) {
  TempDir dir;
  const uint64_t gaps[] = {0, 1, 16, 17, 735, 882, 65535, 65536, 200000, 3, 256 * 44100 / 1000, 300 * 441};
  VgmWriter vgm;
  DroWriter dro;
  std::string error;
  ASSERT_TRUE(vgm.open("gaps.vgm", OplChip::Ym3812, error)) << error;
  ASSERT_TRUE(dro.open("gaps.dro", OplChip::Ym3812, error)) << error;
  std::vector<Write> vgm_expected, dro_expected;
  uint64_t sample = 0;
  int value = 0;
  for (uint64_t gap : gaps) {
    sample += gap;
    // The first microsecond of that sample.
    const uint64_t t = (sample * 1000000 + 44099) / 44100;
    const CardEvent e{t, CardDevice::Fm, 0xB3, uint8_t(++value)};
    vgm.onCardEvent(e);
    dro.onCardEvent(e);
    vgm_expected.emplace_back(sample, 0xB3, value);
    dro_expected.emplace_back(t / 1000, 0xB3, value);
  }
  const uint64_t end_us = (sample + 100) * 1000000 / 44100;
  ASSERT_TRUE(vgm.close(end_us, "GAPS.VSL", error)) << error;
  ASSERT_TRUE(dro.close(end_us, error)) << error;
  uint64_t length = 0;
  bool well_formed = false;
  EXPECT_EQ(decodeVgm(readFile("gaps.vgm"), length, well_formed), vgm_expected);
  EXPECT_TRUE(well_formed);
  EXPECT_EQ(length, vgmSampleAt(end_us));
  EXPECT_EQ(decodeDro(readFile("gaps.dro"), length, well_formed), dro_expected);
  EXPECT_TRUE(well_formed);
  EXPECT_EQ(length, end_us / 1000);
  std::string title;
  EXPECT_EQ(playBack<Cdro2Player>("gaps.dro", 1000.0, length, title), dro_expected);
  EXPECT_EQ(length, end_us / 1000);
}

}  // namespace
}  // namespace vorsel::testing
