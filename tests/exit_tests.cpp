// SPDX-License-Identifier: LGPL-2.1-or-later
// Leaving the program through the FILE menu's "Exit".
#include <gtest/gtest.h>

#include "app/exit.h"
#include "desk.h"
#include "song/song_file.h"
#include "app/main_loop.h"

namespace vorsel::testing {
namespace {

TEST(Exit, WhileASongPlaysTheChipIsResetAfterTheLastNoteAndTheStatusIs0) {
  TempDir dir;
  std::vector<std::vector<int16_t>> rows = {{253}, {10}, {254}, {4}};
  // Sixty more rows, cycling through 65 to 71, keep the song going until Exit is chosen.
  for (int i = 0; i < 60; ++i) rows.push_back({int16_t(65 + i % 7)});
  dir.write("SONG.VSL", buildSongFile(makeSong(rows, 1)));
  ProgramRun run(5.0);
  run.options.command_tail = "song.vsl";
  // FILE, Info, a key for the box; then FILE, Exit.
  run.script =
      "0.5 mouse 50 10 left\n0.6 mouse 50 70 left\n0.7 mouse 50 70\n0.9 key x\n"
      "1.2 mouse 50 10 left\n1.3 mouse 50 85 left\n1.4 mouse 50 85\n";
  EXPECT_EQ(run.go(), 0);

  const std::vector<CardEvent> fm = run.recorder.fm();
  // The sizes are unsigned, so with fewer writes the subtraction below would wrap round.
  ASSERT_GT(fm.size(), 245u);
  const size_t reset = fm.size() - 245;
  // The run's last 245 writes must be the reset: registers 1 to 245 in order, each set to 0.
  for (size_t i = 0; i < 245; ++i) {
    EXPECT_EQ(fm[reset + i].reg, i + 1);
    EXPECT_EQ(fm[reset + i].value, 0);
  }
  // The song was still sounding when Exit came, well before the run's end.
  size_t lastKeyOn = 0;
  // Bit 0x20 of register B0 is the key-on of the first channel.
  for (size_t i = 0; i < reset; ++i)
    if (fm[i].reg == 0xB0 && (fm[i].value & 0x20)) lastKeyOn = i;
  EXPECT_GT(fm[lastKeyOn].time_us, 1200000u);
  // The script releases the button on Exit at 1.4 s, and the reset must follow within 0.1 s.
  EXPECT_GE(fm[reset].time_us, 1400000u);
  EXPECT_LT(fm[reset].time_us, 1500000u);

  Vga& vga = run.pc().vga();
  EXPECT_EQ(vga.mode(), Vga::Mode::Text);
  for (int r = 0; r < Vga::kTextRows; ++r) EXPECT_EQ(run.textRow(r), std::string(80, ' ')) << r;
}

TEST(Exit, EndsTheProgramThroughTheMachine) {
  Desk desk;
  buildScreen(desk.p);
  // What building the screen recorded is dropped, so the count at the end is that of the exit
  // alone.
  desk.recorder.events.clear();
  // The status stays -1 if exitProgram returns without throwing, and the test then fails.
  int status = -1;
  try {
    exitProgram(desk.p);
  } catch (const ProgramEnded& ended) {
    status = ended.exit_status;
  }
  EXPECT_EQ(status, 0);
  EXPECT_EQ(desk.pc.vga().mode(), Vga::Mode::Text);
  EXPECT_EQ(desk.recorder.fm().size(), 245u);
}

}  // namespace
}  // namespace vorsel::testing
