// SPDX-License-Identifier: LGPL-2.1-or-later
// The staff view: staves, clefs, the four note shapes, and the scroll that
// wraps.
#include <gtest/gtest.h>

#include "playback/scheduler.h"
#include "playback/transport.h"
#include "playback_fixture.h"
#include "ui/draw.h"
#include "views/staff_view.h"
#include "song/loader.h"
#include "song/song_file.h"
#include "app/start_up.h"

namespace vorsel::testing {
namespace {

TEST(StaffView, NoteValuesComeFromFourOrderedTestsOnTheLength) {
  struct Case {
    float length;
    int16_t value;
  };
  for (Case c : {Case{0.0f, 8}, {0.1f, 8}, {0.19f, 8}, {0.195f, 4}, {0.2f, 4}, {0.25f, 4}, {0.69f, 4},
                 {0.695f, 2}, {0.7f, 2}, {1.0f, 2}, {1.9f, 2}, {1.95f, 1}, {2.0f, 1}, {30.0f, 1}})
    EXPECT_EQ(noteValueOf(c.length), c.value) << c.length;
}

TEST(StaffView, OneStaffPerChannelWithItsClefAndThreeWithoutASong) {
  struct Case {
    int channels;  // 0: no song
    int staves;
  };
  for (Case c : {Case{0, 3}, {1, 1}, {10, 10}}) {
    TempDir dir;
    TestMachine m;
    setGraphicsScreen(m.program);
    startUp(m.program);
    if (c.channels > 0) {
      dir.write("SONG.VSL", buildSongFile(songOfColumns(std::vector<std::vector<int16_t>>(size_t(c.channels), {0}))));
      ASSERT_GT(loadSong(m.program, "SONG.VSL"), 0);
    }
    fillBox(m.program, 0, 26, 639, 444, 4);
    drawStaff(m.program);
    const Vga& vga = m.pc.vga();
    for (int k = 1; k <= 11; ++k) {
      SCOPED_TRACE(::testing::Message() << c.channels << " channels, staff " << k);
      const bool drawn = k <= c.staves;
      for (int line = 11; line <= 35; line += 6) {
        EXPECT_EQ(vga.pixel(0, 40 * k + line), drawn ? 7 : 0);
        EXPECT_EQ(vga.pixel(639, 40 * k + line), drawn ? 7 : 0);
      }
      // The clef's polyline starts at (x + 3, y + 4) from its point (20, 40k + 26).
      EXPECT_EQ(vga.pixel(23, 40 * k + 30), drawn ? 15 : 0);
    }
    EXPECT_EQ(vga.pixel(300, 40), 0);  // the cleared area
    EXPECT_EQ(m.program.song.channelCount(), c.channels);
  }
}

TEST(StaffView, EachNoteIsDrawnAtScrollXWithTheShapeOfItsLengthClass) {
  struct Probe {
    int dx, dy;
    uint8_t colour;
  };
  struct Case {
    const char* name;
    int16_t value;
    std::vector<Probe> probes;  // relative to (ScrollX, the letter's line)
  };
  // Head ends at dx +-4; a solid head fills the centre; A and B have a stem
  // up at dx +4, C to G down at dx -4; the eighth's flag; the sharp sign's
  // strokes left of the head.
  const std::vector<Case> cases = {
      {"A", 1, {{-4, 0, 15}, {4, 0, 15}, {0, 0, 0}, {4, -10, 0}}},
      {"A", 2, {{0, 0, 0}, {4, -10, 15}, {4, -16, 15}, {10, -7, 0}}},
      {"A", 4, {{0, 0, 15}, {-3, -2, 15}, {2, 2, 15}, {4, -10, 15}, {10, -7, 0}}},
      {"B", 8, {{0, 0, 15}, {4, -16, 15}, {6, -10, 15}, {10, -7, 15}, {8, -5, 15}, {-4, 10, 0}}},
      {"C", 4, {{0, 0, 15}, {-4, 10, 15}, {-4, 16, 15}, {4, -10, 0}, {5, 7, 0}}},
      {"G", 8, {{-4, 16, 15}, {0, 11, 15}, {5, 7, 15}}},
      {"C#", 4, {{-10, -6, 15}, {-2, -5, 15}, {-7, -7, 15}, {-10, -2, 15}, {-11, -4, 15}, {-3, -3, 15}}},
      {"F", 4, {{-10, -6, 0}, {-7, -7, 0}}},
  };
  for (const Case& c : cases) {
    TestMachine m;
    setGraphicsScreen(m.program);
    startUp(m.program);
    m.program.ScrollX = 200.0f;
    drawNote(m.program, c.name, 2, c.value);
    // yc = 40k + 26 + 3 (65 - letter): A on 106, G on 88 for staff 2.
    const int yc = 40 * 2 + 26 + 3 * (65 - c.name[0]);
    for (const Probe& probe : c.probes)
      EXPECT_EQ(m.pc.vga().pixel(200 + probe.dx, yc + probe.dy), probe.colour)
          << c.name << " " << c.value << " at " << probe.dx << "," << probe.dy;
  }
}

TEST(StaffView, TheStaffTickDrawsNotesAsTheyAreKeyedOnAndWrapsAfterAbout5800Ticks) {
  // A quarter (0.25 s) E, then an A: drawn before their key-on, each at the
  // ScrollX of its tick.
  Player player({{253, 25, 69, 65}}, kViewStaff);
  Program& p = player.p;
  p.Playing = -1;
  rewindSong(p);  // staff view: draws the staves, ScrollX back to 50
  struct Drawn {
    float scroll;
    int tick;
  };
  std::vector<Drawn> key_ons;
  int wrap_tick = -1;
  std::vector<uint8_t> before_wrap;
  for (int tick = 1; tick <= 6000; ++tick) {
    const size_t mark = player.m.recorder.events.size();
    const float scroll_before = p.ScrollX;
    player.advanceMs(1);
    staffTick(p);
    if (p.ScrollX < scroll_before) wrap_tick = tick;
    if (wrap_tick < 0) before_wrap.assign(player.m.pc.vga().pixels(), player.m.pc.vga().pixels() + 640 * 480);
    for (const CardEvent& e : player.eventsFrom(mark))
      if (e.reg == 0xA0 && key_ons.size() < 2) {
        key_ons.push_back({p.ScrollX, tick});
        // E on staff 1 is at y 54, A at 66; both quarters, so solid heads.
        const int yc = e.value == 0xB0 ? 54 : 66;
        const int x = int(std::nearbyint(p.ScrollX));
        EXPECT_EQ(player.pixel(x, yc), 15) << tick;
        EXPECT_EQ(player.pixel(x - 1, yc - 1), 15) << tick;
      }
  }
  ASSERT_EQ(key_ons.size(), 2u);
  EXPECT_GT(key_ons[1].scroll - key_ons[0].scroll, 25.0f);  // 0.25 s of ticks apart
  EXPECT_GT(wrap_tick, 5700);
  EXPECT_LT(wrap_tick, 5900);
  // Before the wrap the right of the staff held notes; the wrap cleared them
  // and drew the staves again.
  auto inks = [](const uint8_t* pixels) {
    int n = 0;
    for (int y = 30; y <= 80; ++y)
      for (int x = 400; x < 600; ++x) n += pixels[y * 640 + x] == 15;
    return n;
  };
  EXPECT_GT(inks(before_wrap.data()), 50);
  EXPECT_EQ(inks(player.m.pc.vga().pixels()), 0);
  EXPECT_EQ(player.pixel(500, 51), 7);
}

}  // namespace
}  // namespace vorsel::testing
