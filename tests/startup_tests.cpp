// SPDX-License-Identifier: LGPL-2.1-or-later
// Start-up: the mouse, the card search, the chip reset and the command-line
// song, seen from the card's side and on the screen.
#include <gtest/gtest.h>

#include "test_support.h"
#include "song/song_file.h"

namespace vorsel::testing {
namespace {

struct Write {
  uint8_t reg, value;
  bool operator==(const Write&) const = default;
};

std::vector<Write> fmWrites(const EventRecorder& r) {
  std::vector<Write> out;
  for (const CardEvent& e : r.fm()) out.push_back({e.reg, e.value});
  return out;
}

const std::vector<Write> kProbe = {{0x04, 0x60}, {0x04, 0x80}, {0x02, 0xFF},
                                   {0x04, 0x21}, {0x04, 0x60}, {0x04, 0x80}};

std::vector<Write> resetWrites() {
  std::vector<Write> out;
  for (int reg = 1; reg <= 0xF5; ++reg) out.push_back({uint8_t(reg), 0});
  return out;
}

std::vector<Write> concat(std::vector<Write> a, const std::vector<Write>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(StartUp, WithoutASongTheCardSeesTheProbeAndOneResetOnly) {
  ProgramRun run(1.0);
  EXPECT_EQ(run.go(), 0);
  EXPECT_EQ(fmWrites(run.recorder), concat(kProbe, resetWrites()));
  EXPECT_EQ(run.pc().vga().mode(), Vga::Mode::Graphics);
}

TEST(StartUp, TheSearchProbesEveryBaseBelowTheCardFirst) {
  // Each failed probe costs 6 register writes of 42 port accesses, plus 133
  // status reads: 385 us of bus time before the card hears its first byte.
  ProgramRun run;
  run.options.card_base = 0x250;
  run.go();
  ASSERT_FALSE(run.recorder.events.empty());
  EXPECT_EQ(run.recorder.events[0].time_us, 4u * 385u + 8u);
  EXPECT_EQ(fmWrites(run.recorder), concat(kProbe, resetWrites()));
}

TEST(StartUp, ACardAtTheFirstBaseAnswersAtOnce) {
  ProgramRun run;
  run.options.card_base = 0x210;
  run.go();
  ASSERT_FALSE(run.recorder.events.empty());
  EXPECT_EQ(run.recorder.events[0].time_us, 8u);
}

// Looks at the screen when the chip reset after the card search begins.
struct ScreenAtReset : CardEventObserver {
  VirtualPc* pc = nullptr;
  std::vector<uint8_t> pixels;
  int fm_writes = 0;
  void onCardEvent(const CardEvent& e) override {
    if (e.device == CardDevice::Fm && ++fm_writes == 7)
      pixels.assign(pc->vga().pixels(), pc->vga().pixels() + Vga::kWidth * Vga::kHeight);
  }
};

TEST(StartUp, TheFoundLineShowsTheBaseUntilTheScreenIsCleared) {
  ProgramRun run;
  run.options.card_base = 0x230;
  ScreenAtReset screen;
  std::vector<ScriptEvent> none;
  HeadlessSession session(run.options, none);
  screen.pc = &session.pc();
  session.addCardObserver(screen);
  session.run();

  // "SB found at 0x230": 17 cells on the top row of the character grid.
  auto cellLit = [&](int column) {
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 8; ++x)
        if (screen.pixels[size_t(y * Vga::kWidth + column * 8 + x)]) return true;
    return false;
  };
  ASSERT_FALSE(screen.pixels.empty());
  for (int column : {0, 1, 14, 15, 16}) EXPECT_TRUE(cellLit(column)) << column;
  EXPECT_FALSE(cellLit(2));   // the blank after "SB"
  EXPECT_FALSE(cellLit(17));  // nothing after the last digit
  // The glyph of the last digit is the font's '0', in the graphics screen's
  // default bright white.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(screen.pixels[size_t(y * Vga::kWidth + 16 * 8 + x)], ((kFont8x16['0'][y] >> (7 - x)) & 1) ? 15 : 0);
  // And the screen is cleared before the main screen is drawn: the line's
  // glyphs are gone (the menu bar now covers those pixels).
  auto showsGlyph = [&](int column, char c) {
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 8; ++x)
        if ((session.pc().vga().pixel(column * 8 + x, y) != 0) != (((kFont8x16[uint8_t(c)][y] >> (7 - x)) & 1) != 0))
          return false;
    return true;
  };
  EXPECT_FALSE(showsGlyph(0, 'S'));
  EXPECT_FALSE(showsGlyph(16, '0'));
}

TEST(StartUp, ASongOnTheCommandLineIsFoundWhateverItsCaseAndLoaded) {
  TempDir dir;
  dir.write("SONG.VSL", buildSongFile(makeSong({{65, 66}, {0, 0}}, 2)));
  ProgramRun run;
  run.options.command_tail = "   song.vsl";
  run.go();

  std::vector<Write> expected = concat(concat(kProbe, resetWrites()), resetWrites());
  // Channel 1 at operator offset 0, channel 2 at offset 1, in the
  // instrument programming order: modulator before carrier, register by register.
  for (int c = 0; c < 2; ++c) {
    uint8_t op = uint8_t(c);
    expected.insert(expected.end(), {{uint8_t(0x20 + op), uint8_t(0x21 + c)}, {uint8_t(0x23 + op), uint8_t(0x01 + c)},
                                     {uint8_t(0x40 + op), uint8_t(0x30 + c)}, {uint8_t(0x43 + op), uint8_t(0x10 + c)},
                                     {uint8_t(0x60 + op), uint8_t(0xE0 + c)}, {uint8_t(0x63 + op), uint8_t(0xF0 + c)},
                                     {uint8_t(0x80 + op), uint8_t(0x60 + c)}, {uint8_t(0x83 + op), uint8_t(0x70 + c)}});
  }
  std::vector<Write> got = fmWrites(run.recorder);
  ASSERT_GE(got.size(), expected.size());
  EXPECT_EQ(std::vector<Write>(got.begin(), got.begin() + long(expected.size())), expected);
}

TEST(StartUp, ACommandTailOfBlanksOnlyNamesNoSong) {
  TempDir dir;
  ProgramRun run;
  run.options.command_tail = "    ";
  run.go();
  EXPECT_EQ(fmWrites(run.recorder), concat(kProbe, resetWrites()));
}

}  // namespace
}  // namespace vorsel::testing
