// SPDX-License-Identifier: LGPL-2.1-or-later
// Playing a song: what the card hears, and when.
#include <gtest/gtest.h>

#include "playback/scheduler.h"
#include "playback/transport.h"
#include "playback_fixture.h"
#include "test_support.h"
#include "song/loader.h"
#include "song/song_file.h"
#include "app/main_loop.h"

namespace vorsel::testing {
namespace {

// A song given column by column, played from the command line.
struct Played {
  explicit Played(const std::vector<std::vector<int16_t>>& columns, double seconds = 3.0,
                  const std::string& script = "", bool from_command_line = true) {
    size_t rows = 0;
    for (const auto& c : columns) rows = std::max(rows, c.size());
    std::vector<std::vector<int16_t>> by_row(rows, std::vector<int16_t>(columns.size(), 0));
    for (size_t c = 0; c < columns.size(); ++c)
      for (size_t k = 0; k < columns[c].size(); ++k) by_row[k][c] = columns[c][k];
    dir.write("SONG.VSL", buildSongFile(makeSong(by_row, int(columns.size()))));
    run = std::make_unique<ProgramRun>(seconds);
    if (from_command_line) run->options.command_tail = "song.vsl";
    run->script = script;
    run->go();
    // Everything after the load's instrument programming.
    const auto all = run->recorder.fm();
    size_t resets = 0, start = 0;
    for (size_t i = 0; i < all.size(); ++i)
      if (all[i].reg == 0xF5 && ++resets == 2) start = i + 1 + 8 * std::min<size_t>(columns.size(), 9);
    if (!from_command_line) start = 0;
    writes.assign(all.begin() + long(std::min(start, all.size())), all.end());
  }
  // Times, in ms, of the writes of value to reg.
  std::vector<double> when(uint8_t reg, int value = -1) const {
    std::vector<double> out;
    for (const CardEvent& e : writes)
      if (e.reg == reg && (value < 0 || e.value == value)) out.push_back(double(e.time_us) / 1000.0);
    return out;
  }
  TempDir dir;
  std::unique_ptr<ProgramRun> run;
  std::vector<CardEvent> writes;
};

TEST(Scheduler, AHeldNoteLastsItsLengthAndARestKeepsTheChannelSilentForItsOwn) {
  // length 0.5 s, octave 4, E, rest of 1 s, F, end.
  Played song({{253, 50, 254, 4, 69, 255, 100, 70, 251}});
  auto e_on = song.when(0xA0, 0xB0), f_on = song.when(0xA0, 0xCA);
  auto key_off = song.when(0xB0, 0);
  ASSERT_FALSE(e_on.empty());
  ASSERT_FALSE(f_on.empty());
  ASSERT_GE(key_off.size(), 2u);
  EXPECT_NEAR(key_off[0] - e_on[0], 500.0, 3.0);   // the note's length
  EXPECT_NEAR(key_off[1] - key_off[0], 1000.0, 4.0);  // the rest's
  EXPECT_NEAR(f_on[0] - key_off[1], 1.0, 3.0);       // the next entry, a tick later
  // The key-on value: key-on bit, block 4, F-number bits 8-9 of E (0x1B0).
  EXPECT_FALSE(song.when(0xB0, 0x20 | 4 << 2 | 1).empty());
}

TEST(Scheduler, TheEndOfSongCodeRestartsEveryChannelAndSilencesTheChip) {
  // Channel 2 ends the song after 0.3 s; channel 1 is still in its long note.
  Played song({{253, 200, 254, 4, 65, 66}, {253, 30, 254, 4, 71, 251}}, 1.0);
  auto a_on = song.when(0xA0, 0x41), g_on = song.when(0xA1, 0x02);
  ASSERT_GE(g_on.size(), 2u);
  ASSERT_GE(a_on.size(), 2u);
  auto silence = song.when(0xB9, 0);  // only the restart writes the unused B9
  ASSERT_FALSE(silence.empty());
  EXPECT_NEAR(silence[0] - g_on[0], 300.0, 5.0);
  EXPECT_GT(a_on[1], silence[0]);  // channel 1 starts again from its first row
  EXPECT_LT(a_on[1] - silence[0], 10.0);
}

TEST(Scheduler, AChannelThatRunsOffItsStreamStartsAgainFromItsFirstRow) {
  // No end-of-song code: the stream of 2 x 7 = 14 entries ends after row 6.
  Played song({{253, 20, 254, 4, 65, 66, 67}, {0}}, 2.0);
  auto a_on = song.when(0xA0, 0x41), c_on = song.when(0xA0, 0xAE);
  ASSERT_GE(a_on.size(), 3u);
  ASSERT_GE(c_on.size(), 2u);
  EXPECT_GT(a_on[1], c_on[0]);
  EXPECT_NEAR(a_on[1] - a_on[0], 600.0, 20.0);
}

TEST(Scheduler, OctavesKeepTheirLowThreeBitsAndNeverTouchTheKeyOnBit) {
  struct Case {
    int16_t octave;
    uint8_t b0;
  };
  for (Case c : {Case{9, 0x20 | 1 << 2 | 1}, {-1, 0x20 | 7 << 2 | 1}, {7, 0x20 | 7 << 2 | 1}}) {
    Played song({{253, 50, 254, c.octave, 69, 251}}, 0.3);
    EXPECT_FALSE(song.when(0xB0, c.b0).empty()) << c.octave;
  }
}

TEST(Scheduler, WaveformAndFeedbackCodesWriteTheirRegistersWithoutTheBias) {
  // Channel 4's modulator sits at operator offset 8.
  Played song({{0}, {0}, {0}, {252, 302, 250, 307, 253, 10, 69, 251}}, 0.3);
  EXPECT_FALSE(song.when(0xE8, 2).empty());
  EXPECT_FALSE(song.when(0xC3, 7).empty());
}

TEST(Scheduler, TheTenthChannelKeysOnAtTheUnusedRegistersAndWritesNoWaveform) {
  std::vector<std::vector<int16_t>> columns(10, std::vector<int16_t>{0});
  columns[9] = {252, 301, 253, 10, 254, 4, 69, 251};
  Played song(columns, 0.3);
  EXPECT_FALSE(song.when(0xA9, 0xB0).empty());
  for (const CardEvent& e : song.writes) EXPECT_FALSE(e.reg >= 0xE0 && e.reg <= 0xF5) << int(e.reg);
}

// The FM writes of a song run tick by tick from its rewound start (length
// 0.25 s, tempo 1.0), one tick per millisecond. Each expected write gives
// the ticks since the previous one (the first: since tick 0); a rest that
// ends exactly on a tick may be read one tick either side, so it has slack.
struct Write {
  uint8_t reg, value;
  int after;
  int slack = 0;
};
struct SchedulerCase {
  const char* story;
  std::vector<std::vector<int16_t>> columns;
  std::vector<int16_t> enabled;  // empty: all enabled
  int ticks;
  std::vector<Write> writes;
};

TEST(Scheduler, StreamsInWritesAndTicksOut) {
  const std::vector<SchedulerCase> cases = {
      {"a note of the current length is held for it, and the stream starts again after its end",
       {{253, 50, 69}}, {}, 600,
       {{0xA0, 0xB0, 1}, {0xB0, 0x31, 0}, {0xB0, 0x00, 500}, {0xA0, 0xB0, 5}, {0xB0, 0x31, 0}}},
      {"a rest of 100 lasts 1 s, its operand is stepped over and the next entry is read a tick later",
       {{0, 0, 255, 100, 70}}, {}, 1300,
       {{0xB0, 0x00, 1002, 1}, {0xA0, 0xCA, 1}, {0xB0, 0x31, 0}, {0xB0, 0x00, 250}}},
      {"waveform and feedback lose their bias and take one tick each with their operand; the note "
       "after an operand of 250 or more is keyed on but not held",
       {{252, 302, 250, 307, 69}}, {}, 11,
       {{0xE0, 2, 0}, {0xC0, 7, 1}, {0xA0, 0xB0, 1}, {0xB0, 0x31, 0},
        {0xE0, 2, 6}, {0xC0, 7, 1}, {0xA0, 0xB0, 1}, {0xB0, 0x31, 0}}},
      {"notes in the first two rows are keyed on but not held",
       {{69, 70}}, {}, 5,
       {{0xA0, 0xB0, 0}, {0xB0, 0x31, 0}, {0xA0, 0xCA, 1}, {0xB0, 0x31, 0}, {0xA0, 0xB0, 3}, {0xB0, 0x31, 0}}},
      {"a note after a length operand of 250 or more is not held",
       {{253, 300, 69}}, {}, 7,
       {{0xA0, 0xB0, 1}, {0xB0, 0x31, 0}, {0xA0, 0xB0, 5}, {0xB0, 0x31, 0}}},
      {"an unknown entry is held like a silent note of the current length",
       {{0, 0, 99, 70}}, {}, 600,
       {{0xB0, 0x00, 252, 1}, {0xA0, 0xCA, 1}, {0xB0, 0x31, 0}, {0xB0, 0x00, 250}}},
      {"the end-of-song code silences B0 to B9 and restarts every channel in the same tick",
       {{0, 0, 251}, {69}}, {}, 5,
       {{0xA1, 0xB0, 0}, {0xB1, 0x31, 0}, {0xB0, 0, 2}, {0xB1, 0, 0}, {0xB2, 0, 0}, {0xB3, 0, 0},
        {0xB4, 0, 0}, {0xB5, 0, 0}, {0xB6, 0, 0}, {0xB7, 0, 0}, {0xB8, 0, 0}, {0xB9, 0, 0},
        {0xA1, 0xB0, 1}, {0xB1, 0x31, 0}}},
      {"a channel that is not enabled never sounds",
       {{69}, {70}}, {1, 0}, 4,
       {{0xA0, 0xB0, 0}, {0xB0, 0x31, 0}, {0xA0, 0xB0, 2}, {0xB0, 0x31, 0}}},
  };
  for (const SchedulerCase& c : cases) {
    SCOPED_TRACE(c.story);
    SongFile song = songOfColumns(c.columns);
    if (!c.enabled.empty()) song.enabled = c.enabled;
    Player player(kViewVuMeters, song);
    rewindSong(player.p);
    struct Seen {
      uint8_t reg, value;
      int tick;
    };
    std::vector<Seen> seen;
    for (int tick = 0; tick < c.ticks; ++tick) {
      const size_t mark = player.m.recorder.events.size();
      player.advanceMs(1);
      soundTick(player.p);
      for (const CardEvent& e : player.eventsFrom(mark)) seen.push_back({e.reg, e.value, tick});
    }
    EXPECT_EQ(seen.size(), c.writes.size());
    for (size_t i = 0; i < std::min(seen.size(), c.writes.size()); ++i) {
      const int after = seen[i].tick - (i == 0 ? 0 : seen[i - 1].tick);
      EXPECT_EQ(seen[i].reg, c.writes[i].reg) << "write " << i;
      EXPECT_EQ(seen[i].value, c.writes[i].value) << "write " << i;
      EXPECT_NEAR(after, c.writes[i].after, c.writes[i].slack) << "write " << i;
    }
  }
}

TEST(Scheduler, AChannelThatPassesTheEndOfAFullStreamReadsNothingBeyondItAndStartsAgain) {
  // Six channels of 4681 rows fill the largest stream, 32767 entries, so
  // channel 1's last entry is the stream's last. A length or rest code there
  // has its operand beyond the stream: it reads as 0.
  for (int16_t last : {kCodeLength, kCodeRest}) {
    SongFile song = songOfColumns({{69}, {0}, {0}, {0}, {0}, {0}});
    song.notesPerChannel = 4681;
    song.noteBytes.assign(size_t(7 * 4681) * 2, 0);
    song.noteBytes[0] = 69;
    song.noteBytes[size_t(32767 - 1) * 2] = uint8_t(last);
    Player player(kViewVuMeters, song);
    rewindSong(player.p);
    ChannelState& ch = player.p.song.channels[1];
    ch.position = 32767;
    std::vector<int> key_on_ticks;
    for (int tick = 0; tick < 4; ++tick) {
      const size_t mark = player.m.recorder.events.size();
      player.advanceMs(1);
      soundTick(player.p);
      for (const CardEvent& e : player.eventsFrom(mark))
        if (e.reg == 0xA0 && e.value == 0xB0) key_on_ticks.push_back(tick);
    }
    EXPECT_EQ(key_on_ticks, (std::vector<int>{last == kCodeLength ? 1 : 2})) << last;
    if (last == kCodeLength) {
      EXPECT_EQ(ch.noteLength, 0.0f);
    }
  }
}

// Given a machine holding the left button on Play, one main-loop pass.
int16_t playingAfterAPressOnPlay(TestMachine& m, int x, int y, bool left, bool right) {
  m.pc.mouse().moveTo(x, y);
  m.pc.mouse().setButtons(left, right);
  runMainLoopPass(m.program);
  return m.program.Playing;
}

TEST(MainLoop, PlayStartsALoadedSongOnlyWhenItsFirstChannelIsEnabledWithExactly1) {
  TempDir dir;
  TestMachine idle;
  EXPECT_EQ(playingAfterAPressOnPlay(idle, 300, 460, true, false), 0);  // no song yet
  for (int16_t enabled : {1, 2, -1, 0}) {
    TestMachine m;
    SongFile f = makeSong({{253, 50}, {254, 4}, {69, 69}}, 2);
    f.enabled = {enabled, 1};
    dir.write("SONG.VSL", buildSongFile(f));
    ASSERT_EQ(loadSong(m.program, "SONG.VSL"), 111);
    EXPECT_EQ(playingAfterAPressOnPlay(m, 300, 460, true, false), enabled == 1 ? -1 : 0) << enabled;
  }
}

TEST(MainLoop, TheRightButtonAndPressesOnTheButtonsEdgeDoNothing) {
  TempDir dir;
  dir.write("SONG.VSL", buildSongFile(makeSong({{253, 50}, {254, 4}, {69, 69}}, 2)));
  struct Press {
    int x, y;
    bool left, right;
  };
  for (Press p : {Press{300, 460, false, true}, {280, 460, true, false}, {320, 460, true, false},
                  {300, 450, true, false}, {300, 475, true, false}}) {
    TestMachine m;
    ASSERT_EQ(loadSong(m.program, "SONG.VSL"), 111);
    EXPECT_EQ(playingAfterAPressOnPlay(m, p.x, p.y, p.left, p.right), 0) << p.x << "," << p.y;
  }
}

}  // namespace
}  // namespace vorsel::testing
