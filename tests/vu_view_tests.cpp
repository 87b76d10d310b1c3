// SPDX-License-Identifier: LGPL-2.1-or-later
// The VU-meter view: columns, indicators read back from the screen, mute
// and solo, the meters' bars and the volume knob; and what is heard.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numbers>
#include <vector>

#include "playback/scheduler.h"
#include "playback/transport.h"
#include "playback_fixture.h"
#include "views/vu_view.h"
#include "song/loader.h"
#include "song/song_file.h"
#include "ui/draw.h"
#include "views/vu_meters.h"
#include "app/start_up.h"

namespace vorsel::testing {
namespace {

int muteX(int channel) { return 56 * channel + 23; }

std::string at(double time, int x, int y, bool left) {
  return std::to_string(time) + " mouse " + std::to_string(x) + " " + std::to_string(y) + (left ? " left\n" : "\n");
}
std::string press(double time, int x, int y, double hold = 0.05) { return at(time, x, y, true) + at(time + hold, x, y, false); }
std::string muteClick(double time, int channel, double hold = 0.05) { return press(time, muteX(channel), 87, hold); }
std::string soloClick(double time, int channel) { return press(time, muteX(channel), 127); }

TEST(VuView, PresentChannelsAreDarkRedAndTheOthersGrey) {
  for (int channels : {0, 3}) {
    TempDir dir;
    TestMachine m;
    setGraphicsScreen(m.program);
    startUp(m.program);
    if (channels > 0) {
      dir.write("SONG.VSL", buildSongFile(songOfColumns(std::vector<std::vector<int16_t>>(size_t(channels), {0}))));
      ASSERT_GT(loadSong(m.program, "SONG.VSL"), 0);
    }
    const size_t mark = m.recorder.events.size();
    drawVuView(m.program);
    const Vga& vga = m.pc.vga();
    for (int ch = 1; ch <= 10; ++ch) {
      const uint8_t c = ch <= channels ? 14 : 11;
      const int X = 56 * ch;
      EXPECT_EQ(vga.pixel(X + 23, 87), c) << ch;    // mute indicator
      EXPECT_EQ(vga.pixel(X + 23, 127), c) << ch;   // solo indicator
      EXPECT_EQ(vga.pixel(X + 20, 200), c) << ch;   // meter well
      EXPECT_EQ(vga.pixel(X + 10, 200), 15) << ch;  // meter outline
      EXPECT_EQ(vga.pixel(X + 11, 200), 8) << ch;
      EXPECT_EQ(vga.pixel(X + 12, 80), 5) << ch;    // mute button interior
      EXPECT_EQ(vga.pixel(X + 4, 310), 15) << ch;   // note box
    }
    // The knob at level 10 (rows 385-390), its mixer value 17 x 10.
    EXPECT_EQ(vga.pixel(320, 387), 12);
    EXPECT_EQ(vga.pixel(320, 385), 14);
    EXPECT_EQ(vga.pixel(320, 380), 8);
    EXPECT_EQ(vga.pixel(225, 375), 12);  // a face
    const auto events = m.recorder.events;
    ASSERT_GT(events.size(), mark);
    EXPECT_EQ(events.back().device, CardDevice::Mixer);
    EXPECT_EQ(events.back().value, 170);
  }
}

TEST(VuView, MuteAndSoloShowOnTheIndicatorsAndSetTheMutedFlags) {
  enum Press { Mute, Solo };
  struct Step {
    Press press;
    int16_t channel;
  };
  struct Case {
    const char* story;
    std::vector<Step> steps;
    std::vector<int16_t> muted;          // channels 1-4
    std::vector<uint8_t> mute, solo;     // indicator colours, channels 1-4
  };
  const std::vector<Case> cases = {
      {"mute lights the mute indicator", {{Mute, 2}}, {0, 1, 0, 0}, {14, 10, 14, 14}, {14, 14, 14, 14}},
      {"a second press unlights it", {{Mute, 2}, {Mute, 2}}, {0, 0, 0, 0}, {14, 14, 14, 14}, {14, 14, 14, 14}},
      {"solo mutes and lights every other channel", {{Solo, 2}}, {1, 0, 1, 1}, {10, 14, 10, 10}, {14, 12, 14, 14}},
      {"solo again clears all", {{Solo, 2}, {Solo, 2}}, {0, 0, 0, 0}, {14, 14, 14, 14}, {14, 14, 14, 14}},
      {"cancelling a solo also unmutes a channel muted before it",
       {{Mute, 1}, {Solo, 3}, {Solo, 3}}, {0, 0, 0, 0}, {14, 14, 14, 14}, {14, 14, 14, 14}},
      {"solo on another channel moves it", {{Solo, 2}, {Solo, 4}}, {1, 1, 1, 0}, {10, 10, 10, 14}, {14, 14, 14, 12}},
      {"muting the soloed channel silences all, its solo light stays",
       {{Solo, 3}, {Mute, 3}}, {1, 1, 1, 1}, {10, 10, 10, 10}, {14, 14, 12, 14}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.story);
    Player player({{0}, {0}, {0}, {0}}, kViewVuMeters);
    drawVuView(player.p);
    for (Step s : c.steps) s.press == Mute ? toggleMute(player.p, s.channel) : toggleSolo(player.p, s.channel);
    for (int ch = 1; ch <= 4; ++ch) {
      EXPECT_EQ(player.p.song.channels[size_t(ch)].muted, c.muted[size_t(ch - 1)]) << ch;
      EXPECT_EQ(player.pixel(muteX(ch), 87), c.mute[size_t(ch - 1)]) << ch;
      EXPECT_EQ(player.pixel(muteX(ch), 127), c.solo[size_t(ch - 1)]) << ch;
      EXPECT_EQ(isMuteLit(player.p, int16_t(ch)), c.mute[size_t(ch - 1)] == 10);
      EXPECT_EQ(isSoloLit(player.p, int16_t(ch)), c.solo[size_t(ch - 1)] == 12);
    }
  }
}

TEST(VuView, ClicksOnMuteAndSoloChangeWhichChannelsAreKeyedOn) {
  // Three channels, each a 10 ms note about every 17 ms: E, F, G.
  const std::vector<std::vector<int16_t>> song = {{253, 1, 254, 4, 69}, {253, 1, 254, 4, 70}, {253, 1, 254, 4, 71}};
  struct Window {
    double from, to;
    std::vector<bool> heard;  // channels 1-3
  };
  struct Case {
    const char* story;
    std::string script;
    std::vector<Window> windows;
  };
  const std::vector<Case> cases = {
      {"no clicks", "", {{0.1, 1.5, {true, true, true}}}},
      {"mute 2", muteClick(0.3, 2), {{0.1, 0.3, {true, true, true}}, {0.36, 1.5, {true, false, true}}}},
      {"mute 2 twice", muteClick(0.3, 2) + muteClick(0.6, 2), {{0.66, 1.5, {true, true, true}}}},
      {"solo 3", soloClick(0.3, 3), {{0.36, 1.5, {false, false, true}}}},
      {"solo 3 twice", soloClick(0.3, 3) + soloClick(0.6, 3), {{0.66, 1.5, {true, true, true}}}},
      {"mute 1, solo 3 and cancel it", muteClick(0.2, 1) + soloClick(0.4, 3) + soloClick(0.6, 3),
       {{0.26, 0.4, {false, true, true}}, {0.66, 1.5, {true, true, true}}}},
      // While a button is held, waitForRelease plays with soundTick, which
      // does not know about mute.
      {"mute 1, then hold mute 2 down", muteClick(0.2, 1) + muteClick(0.5, 2, 0.5),
       {{0.26, 0.5, {false, true, true}}, {0.55, 0.99, {true, true, true}}, {1.01, 1.5, {false, false, true}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.story);
    HeadlessPlay play(song, 1.5, c.script);
    for (const Window& w : c.windows)
      for (int q = 0; q < 3; ++q)
        EXPECT_EQ(countBetween(play.when(uint8_t(0xA0 + q)), w.from, w.to) > 0, w.heard[size_t(q)])
            << "channel " << q + 1 << " from " << w.from;
  }
}

TEST(VuView, ANewBarRisesWithTheVolumeAndTheNoteNameIsPrinted) {
  struct Case {
    int16_t volume;
    int top;  // first row of the bar
  };
  for (Case c : {Case{0, 283}, {10, 203}, {15, 163}}) {
    Player player({{69}, {255, 10}}, kViewVuMeters);
    rewindSong(player.p);  // a length of 0.25 s: no decay within this test
    player.p.FmVolume = c.volume;
    drawVuView(player.p);
    vuTick(player.p);
    EXPECT_EQ(player.p.VuMeters[1].level, kVuNoteStart);
    updateVuMeters(player.p);
    EXPECT_EQ(player.p.VuMeters[1].level, 8 * c.volume + 11);
    for (int x : {56 + 12, 56 + 35}) {
      EXPECT_EQ(player.pixel(x, c.top - 1), 14) << c.volume;
      EXPECT_EQ(player.pixel(x, c.top), 10) << c.volume;
      EXPECT_EQ(player.pixel(x, 291), 10) << c.volume;
    }
    EXPECT_EQ(player.pixel(112 + 20, 291), 14);  // channel 2 rests: no bar
    // Text row 20 (y 304-319), column 7c + 3: "E  " for channel 1 at x 72,
    // "---" for channel 2's rest at x 128.
    auto inked = [&](int x0) {
      int n = 0;
      for (int y = 304; y < 320; ++y)
        for (int x = x0; x < x0 + 24; ++x) n += player.pixel(x, y) == 15;
      return n;
    };
    EXPECT_GT(inked(72), 10);
    EXPECT_GT(inked(128), 10);
  }
}

TEST(VuView, BarsSinkOnePixelPerDecayStepOfTheClock) {
  Player player({{69}}, kViewVuMeters);
  Program& p = player.p;
  rewindSong(p);  // length 0.25 s: a step of 10 ms
  drawVuView(p);
  vuTick(p);
  updateVuMeters(p);  // level 91 at volume 10: rows 203-291
  EXPECT_FLOAT_EQ(p.vuDecayStep, 0.01f);
  auto barTop = [&] {
    for (int y = 161; y <= 291; ++y)
      if (player.pixel(80, y) == 10) return y;
    return 292;
  };
  EXPECT_EQ(barTop(), 203);
  player.advanceMs(5);
  for (int step = 1; step <= 20; ++step) {
    player.advanceMs(10);
    updateVuMeters(p);
  }
  // Each call first erases the row three above the top that the level
  // describes, then takes one step: after 20 steps the level 71 (top 223)
  // and the rows down to 291 - 72 erased.
  EXPECT_EQ(p.VuMeters[1].level, 71);
  EXPECT_EQ(barTop(), 220);
  for (int call = 0; call < 50; ++call) updateVuMeters(p);  // the clock stands still
  EXPECT_EQ(p.VuMeters[1].level, 71);
  EXPECT_EQ(barTop(), 221);
  for (int step = 1; step <= 71; ++step) {
    player.advanceMs(10);
    updateVuMeters(p);
  }
  EXPECT_EQ(p.VuMeters[1].level, 0);
  EXPECT_EQ(p.VuMeters[1].active, 0);
  EXPECT_EQ(barTop(), 291);
  updateVuMeters(p);  // the bottom row goes at the next call
  EXPECT_EQ(barTop(), 292);
}

// A pass leaves a row it erased the pass before alone while nothing else has
// drawn; whatever drew on the screen since, the row is erased again.
TEST(VuView, AMeterErasesItsRowAgainWhateverDrewOnItSinceThePassBefore) {
  struct Case {
    const char* drawing;
    std::function<void(Program&)> draw;
  };
  constexpr int kRow = 200;  // 291 - 91: the row erased at level 91
  const Case cases[] = {
      {"nothing", [](Program&) {}},
      {"a pixel", [](Program& p) { setPixel(p, 56 + 20, kRow, 10); }},
      {"a box over the well", [](Program& p) { fillBox(p, 0, kRow - 5, 639, kRow + 5, 3); }},
      {"straight into the memory", [](Program& p) { p.pc.vga().pixels()[kRow * 640 + 56 + 35] = 1; }},
      {"a cleared screen", [](Program& p) { p.pc.vga().clearGraphics(); }},
  };
  for (const Case& c : cases) {
    Player player({{69}}, kViewVuMeters);
    Program& p = player.p;
    rewindSong(p);  // length 0.25 s; the clock stands still below
    drawVuView(p);
    vuTick(p);
    updateVuMeters(p);  // the bar: level 91
    updateVuMeters(p);  // erases row 200
    c.draw(p);
    std::vector<uint8_t> expected(p.pc.vga().pixels(), p.pc.vga().pixels() + 640 * 480);
    std::fill_n(&expected[kRow * 640 + 56 + 12], 24, uint8_t(14));
    updateVuMeters(p);
    EXPECT_EQ(p.VuMeters[1].level, 91) << c.drawing;
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), p.pc.vga().pixels())) << c.drawing;
  }
}

TEST(VuView, DraggingTheKnobStepsTheLevelOncePerPassWithinTheTrack) {
  // The knob at level 10 covers rows 385-390; the press is on row 387.
  struct Case {
    int to_y;
    std::vector<int> mixer;  // values written while dragging
  };
  const std::vector<Case> cases = {
      {414, {187, 204, 221, 238, 255}},
      {415, {}},
      {400, {187, 204, 221}},  // stops within three rows of the knob's top
      {336, {153, 136, 119, 102, 85, 68, 51, 34, 17, 0}},
      {335, {}},
      {300, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to_y);
    HeadlessPlay play({{253, 200, 254, 4, 65}}, 0.6, at(0.3, 320, 387, true) + at(0.31, 320, c.to_y, true) +
                                                         at(0.4, 320, c.to_y, false));
    std::vector<int> mixer;
    std::vector<double> times;
    for (const CardEvent& e : play.run.recorder.events)
      if (e.device == CardDevice::Mixer && e.time_us > 250000) {
        mixer.push_back(e.value);
        times.push_back(double(e.time_us) / 1e6);
      }
    EXPECT_EQ(mixer, c.mixer);
    for (size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i] - times[i - 1], 0.0009);
    const int level = c.mixer.empty() ? 10 : c.mixer.back() / 17;
    const Vga& vga = play.run.pc().vga();
    EXPECT_EQ(vga.pixel(320, 5 * level + 337), 12);
    if (level != 10) {
      EXPECT_EQ(vga.pixel(320, 387), 8);
    }
    // The mouth is drawn at rows 390 and 391 with a depth of 14 v / 16; the
    // old mouth at level 10 (rows 399-400) is gone when the level changed.
    for (int cx : {225, 415}) {
      int lowest = 0;
      for (int y = 383; y <= 410; ++y)
        if (vga.pixel(cx, y) == 8) lowest = y;
      EXPECT_NEAR(lowest, 391 + 14.0 * level / 16.0, 1.0) << cx;
    }
    if (level != 10) {
      EXPECT_EQ(vga.pixel(225, 399), 12);
    }
  }
}

// The root mean square of the samples from one time to another.
double rms(const std::vector<double>& samples, double from, double to) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = size_t(from * 44100); i < size_t(to * 44100) && i < samples.size(); ++i, ++n)
    sum += samples[i] * samples[i];
  return n == 0 ? 0 : std::sqrt(sum / double(n));
}

TEST(VuView, TheKnobChangesTheLoudnessOfTheCard) {
  // The knob dragged from 10 to where the pointer stops it: up to 15 is five
  // steps of 0.4 dB, down to 5 five steps of 2 dB, down to 0 silence.
  struct Case {
    int y;
    double db;
  };
  for (const Case c : {Case{414, 2.0}, Case{358, -10.0}, Case{336, -200.0}}) {
    SCOPED_TRACE(c.y);
    HeadlessPlay play({{253, 200, 254, 4, 65}}, 1.0,
                      at(0.3, 320, 387, true) + at(0.31, 320, c.y, true) + at(0.4, 320, c.y, false), "out.wav");
    const auto left = readWavLeft(play.dir.path() / "out.wav");
    const double before = rms(left, 0.1, 0.29), after = rms(left, 0.5, 0.9);
    ASSERT_GT(before, 100.0);
    if (c.db < -100)
      EXPECT_LT(after, 1.0);
    else
      EXPECT_NEAR(20 * std::log10(after / before), c.db, 0.05);
  }
}

TEST(VuView, AHeldAInBlock4SoundsAt4377Hz) {
  // F-number 577 in block 4: 577 x 49716 / 2^16 Hz.
  HeadlessPlay play({{253, 200, 254, 4, 65}}, 2.0, "", "a.wav");
  const auto left = readWavLeft(play.dir.path() / "a.wav");
  const size_t first = size_t(0.2 * 44100), count = size_t(1.6 * 44100);
  ASSERT_GE(left.size(), first + count);
  std::vector<double> windowed(count);
  for (size_t i = 0; i < count; ++i)
    windowed[i] = left[first + i] * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(count - 1)));
  auto power = [&](double hz) {
    const double coeff = 2 * std::cos(2 * std::numbers::pi * hz / 44100);
    double s1 = 0, s2 = 0;
    for (double x : windowed) {
      const double s0 = x + coeff * s1 - s2;
      s2 = s1, s1 = s0;
    }
    return s1 * s1 + s2 * s2 - coeff * s1 * s2;
  };
  // The strongest frequency near the note: a coarse scan, then a fine one.
  auto strongest = [&](double from, double to, double step) {
    double best_hz = from, best = -1;
    for (double hz = from; hz <= to; hz += step)
      if (double p = power(hz); p > best) best = p, best_hz = hz;
    return best_hz;
  };
  const double coarse = strongest(400.0, 480.0, 1.0);
  const double best_hz = strongest(coarse - 1.5, coarse + 1.5, 0.01);
  EXPECT_NEAR(best_hz, 437.7, 0.5);
}

}  // namespace
}  // namespace vorsel::testing
