// SPDX-License-Identifier: LGPL-2.1-or-later
// The pull-down menus: press on a title, drag, release. What is lit on the
// way, what a release carries out, what the screen shows and gets back.
#include <gtest/gtest.h>

#include "desk.h"
#include "playback/scheduler.h"
#include "song/song_file.h"
#include "app/main_loop.h"

namespace vorsel::testing {
namespace {

struct Point {
  int16_t x, y;
};

// Indexed by the value of Menu. Slot 0 is filler, so the lookup relies on File, Display and Help
// being 1, 2 and 3.
constexpr Point kTitle[] = {{0, 0}, {50, 10}, {150, 10}, {250, 10}};

struct HeldStep {
  int16_t x, y;
  int litAfter;  // the item lit once this poll's pass has run
};

// One drag from press to release, and the state it must leave. Item numbers count from 1 down the
// open menu, and 0 means that none is lit.
struct MenuCase {
  const char* name;
  int16_t view;
  Menu pressed;
  std::vector<HeldStep> held;
  Point release;
  bool keyTyped;  // a key waiting before the press, for the boxes
  // What the release leaves.
  Menu openAtRelease;
  // Whether trackMenus reports that the whole screen has to be built again.
  bool rebuilt;
  int16_t viewAfter;
  // The menuSelection left behind: -1 if no item was ever lit or the chosen one was carried out, 0
  // after moving outside, or the number of an item still lit. Contents is carried out too but
  // leaves its 1 for the rebuild.
  int16_t selection;
  int lit;
  bool keyConsumed;    // a box or the Help page ran
  // False only skips the comparison; it does not demand that the screen changed.
  bool screenAsBefore;
};

// The lit number belongs to the row and not to the menu, so it survives a switch of menus. Open is
// 1 and turns into Notes, item 1 of DISPLAY. Info is 3, and DISPLAY has only two items, so a
// release there finds nothing to carry out and 3 stays lit.
const MenuCase kCases[] = {
    {"a press on FILE released without moving does nothing", 1, Menu::File, {}, {50, 10}, true,
     Menu::File, false, 1, -1, 0, false, true},
    {"Open dragged onto DISPLAY opens it with Notes lit; the release shows the staff", 2, Menu::File,
     {{50, 30, 1}, {150, 10, 1}}, {150, 10}, false, Menu::Display, false, 1, -1, 0, false, false},
    {"Info dragged onto DISPLAY: the release does nothing and entry 3 stays lit", 1, Menu::File,
     {{50, 70, 3}, {150, 10, 3}}, {150, 10}, true, Menu::Display, false, 1, 3, 3, false, true},
    {"the outside region clears the highlight, even after going back to the title", 1, Menu::File,
     {{50, 30, 1}, {300, 200, 0}, {50, 10, 0}}, {50, 10}, true, Menu::File, false, 1, 0, 0, false, true},
    {"FILE item to item in single polls, Exit included, then outside", 1, Menu::File,
     {{50, 30, 1}, {50, 50, 2}, {50, 70, 3}, {50, 85, 4}, {50, 30, 1}}, {300, 200}, true, Menu::File, false, 1, 0,
     0, false, true},
    {"rows 96 to 100 of the FILE box count as outside", 1, Menu::File, {{50, 85, 4}, {50, 97, 0}}, {50, 97}, true,
     Menu::File, false, 1, 0, 0, false, true},
    {"the strip left of FILE's items keeps Info lit; the release shows the Info box", 1, Menu::File,
     {{50, 70, 3}, {3, 70, 3}}, {3, 70}, true, Menu::File, false, 1, -1, 0, true, true},
    {"DISPLAY item to item; the release on VU Meters shows the meters", 1, Menu::Display,
     {{150, 30, 1}, {150, 50, 2}}, {150, 50}, false, Menu::Display, false, 2, -1, 0, false, false},
    {"the gap between two items keeps the item lit and a release there carries it out", 1, Menu::Display,
     {{150, 50, 2}, {150, 44, 2}}, {150, 44}, false, Menu::Display, false, 2, -1, 0, false, false},
    {"just below the DISPLAY box keeps Notes lit", 2, Menu::Display, {{150, 30, 1}, {150, 72, 1}}, {150, 72}, false,
     Menu::Display, false, 1, -1, 0, false, false},
    {"below the DISPLAY box's rows counts as outside", 2, Menu::Display, {{150, 30, 1}, {150, 76, 0}}, {150, 76},
     false, Menu::Display, false, 2, 0, 0, false, true},
    {"HELP item to item; the release on About shows its box", 1, Menu::Help,
     {{250, 30, 1}, {250, 50, 2}, {250, 70, 3}}, {250, 70}, true, Menu::Help, false, 1, -1, 0, true, true},
    {"HELP's own title keeps Support lit; the release shows the Support box", 1, Menu::Help,
     {{250, 50, 2}, {250, 10, 2}}, {250, 10}, true, Menu::Help, false, 1, -1, 0, true, true},
    {"just below the HELP box keeps About lit", 1, Menu::Help, {{250, 70, 3}, {250, 82, 3}}, {250, 82}, true,
     Menu::Help, false, 1, -1, 0, true, true},
    {"the lit item travels through every title; Contents rebuilds the whole screen", 1, Menu::Display,
     {{150, 30, 1}, {50, 10, 1}, {250, 10, 1}}, {250, 10}, true, Menu::Help, true, 1, 1, 1, true, false},
};

// Each case gets its own Desk, because a lit item outlives the menu and would leak into the next
// case.
TEST(Menus, PressDragAndRelease) {
  for (const MenuCase& c : kCases) {
    SCOPED_TRACE(c.name);
    Desk desk;
    desk.p.ViewMode = c.view;
    buildScreen(desk.p);
    const Screen before = desk.screen();
    // The key lets a box that waits for one return at once, and its disappearance afterwards shows
    // that such a box ran.
    if (c.keyTyped) desk.pc.pushKey('k');

    std::vector<int> lit;
    desk.host.onPass = [&] { lit.push_back(desk.litItem()); };
    // The whole drag is queued first, because trackMenus keeps control until the release.
    for (const HeldStep& s : c.held) desk.hold(s.x, s.y);
    desk.release(c.release.x, c.release.y);
    desk.pressedAt(kTitle[int(c.pressed)].x, kTitle[int(c.pressed)].y);
    const MenuOutcome outcome = trackMenus(desk.p, c.pressed);

    ASSERT_GT(lit.size(), c.held.size());
    // The first recorded pass shows the state before any held step, so the effect of step k is
    // found at k + 1. The assertion above guarantees that this index exists.
    for (size_t k = 0; k < c.held.size(); ++k) EXPECT_EQ(lit[k + 1], c.held[k].litAfter) << "after step " << k;
    EXPECT_EQ(outcome.openAtRelease, c.openAtRelease);
    EXPECT_EQ(outcome.rebuiltWholeScreen, c.rebuilt);
    EXPECT_EQ(desk.p.ViewMode, c.viewAfter);
    EXPECT_EQ(desk.p.menuSelection, c.selection);
    EXPECT_EQ(desk.litItem(), c.lit);
    EXPECT_EQ(desk.pc.keyWaiting(), c.keyTyped && !c.keyConsumed);
    if (c.screenAsBefore) {
      EXPECT_EQ(desk.screen(), before) << firstDifferences(desk.screen(), before);
    }
  }
}

// The first drag lights Info in FILE and lets go on the DISPLAY title, where item 3 does not
// exist, so the highlight is left over for the second press.
TEST(Menus, AnItemLeftLitBySwitchingMenusIsChosenByTheNextPressOnItsMenu) {
  Desk desk;
  buildScreen(desk.p);
  desk.hold(50, 70);
  desk.hold(150, 10);
  desk.release(150, 10);
  desk.pressedAt(50, 10);
  trackMenus(desk.p, Menu::File);
  ASSERT_EQ(desk.litItem(), 3);

  // The next FILE menu opens with Info lit, and a release on the title
  // carries it out: the Info box takes the waiting key.
  int litWhenOpen = -1;
  // Only the first pass counts. -1 can mark "not yet recorded" because litItem gives 0 when
  // nothing is lit.
  desk.host.onPass = [&] {
    if (litWhenOpen == -1) litWhenOpen = desk.litItem();
  };
  desk.pc.pushKey('k');
  desk.release(50, 10);
  desk.pressedAt(50, 10);
  trackMenus(desk.p, Menu::File);
  EXPECT_EQ(litWhenOpen, 3);
  EXPECT_FALSE(desk.pc.keyWaiting());
  EXPECT_EQ(desk.p.menuSelection, -1);
  EXPECT_EQ(desk.litItem(), 0);
}

// What one open menu looks like: its title cell, its box and each item's text with the position of
// that text.
struct MenuLook {
  Menu menu;
  int titleLeft;
  int x1, y1, x2, y2;  // the box
  bool darkTopEdge;
  std::vector<std::tuple<const char*, int16_t, int16_t>> items;
};

const MenuLook kLooks[] = {
    {Menu::File, 0, 0, 25, 100, 100, true,
     {{"Open", 4, 27}, {"DOS Shell", 4, 44}, {"Info", 4, 61}, {"Exit", 4, 78}}},
    {Menu::Display, 100, 100, 25, 200, 68, true, {{"Notes", 103, 27}, {"VU Meters", 103, 44}}},
    {Menu::Help, 200, 200, 25, 300, 80, false, {{"Contents", 202, 27}, {"Support", 202, 44}, {"About", 202, 61}}},
};

TEST(Menus, EachMenuShowsItsBoxAndItemsAndClosingPutsTheScreenBack) {
  for (const MenuLook& look : kLooks) {
    SCOPED_TRACE(int(look.menu));
    Desk desk;
    desk.p.ViewMode = kViewVuMeters;  // something to cover under every menu
    buildScreen(desk.p);
    const Screen before = desk.screen();
    openMenu(desk.p, look.menu);

    Screen want = before;
    // The title cell turns colour 9 around its white text.
    floodModel(want, look.titleLeft + 2, 2, 9, 15);
    outline(want, look.x1, look.y1, look.x2, look.y2, 15);
    // Painted after the white outline, so that the dark row replaces its top edge, corners
    // included.
    if (look.darkTopEdge) paint(want, look.x1, look.y1, look.x2, look.y1, 8);
    paint(want, look.x1 + 1, look.y1 + 1, look.x2 - 1, look.y2 - 1, 5);
    // Item n is drawn in colour n. That is what lets a highlight be a mere palette change: the
    // pixels stay the same while entry n gets another colour.
    uint8_t colour = 1;
    for (auto [text, x, y] : look.items) paintText(want, desk.p, text, x, y, 1, 2, colour++);
    EXPECT_EQ(desk.screen(), want) << firstDifferences(desk.screen(), want);

    closeMenu(desk.p, look.menu);
    EXPECT_EQ(desk.screen(), before) << firstDifferences(desk.screen(), before);
    // Every hiding of the mouse pointer must be matched by a showing, or the level would not
    // return to 0.
    EXPECT_EQ(desk.pc.mouse().hiddenLevel(), 0);
  }
}

// The box ends at row 100, but the area put back reaches row 105. Drawing there while the menu is
// open is therefore lost on closing.
TEST(Menus, ClosingFileRestoresTheFiveRowsBelowItsBox) {
  Desk desk;
  buildScreen(desk.p);
  const Screen before = desk.screen();
  openMenu(desk.p, Menu::File);
  // Whatever a view draws there while the menu is held open goes.
  for (int y = 101; y <= 105; ++y)
    for (int x = 0; x <= 100; ++x) desk.pc.vga().setPixel(x, y, 12);
  closeMenu(desk.p, Menu::File);
  EXPECT_EQ(desk.screen(), before) << firstDifferences(desk.screen(), before);
}

TEST(Menus, AHoverChangeCostsAtMostFivePaletteWritesAndRedrawsNothing) {
  Desk desk;
  buildScreen(desk.p);
  desk.spyOnPalette();
  // The spy's counters run on from pass to pass, so the cost of one pass is the difference between
  // two neighbouring records.
  struct Poll {
    int writes, reads, lit;
    Screen screen;
  };
  std::vector<Poll> polls;
  desk.host.onPass = [&] { polls.push_back({desk.spy.entryWrites, desk.spy.entryReads, desk.litItem(), desk.screen()}); };
  // The lit item goes from 0 to 1, 2, 3, 4 and back to 1, which makes five changes; (50, 36) is
  // still on Open. Each position is held for three polls, so passes without a change are checked
  // as well.
  for (Point at : {Point{50, 30}, {50, 50}, {50, 70}, {50, 85}, {50, 30}, {50, 36}})
    desk.hold(at.x, at.y, 3);
  // A release outside carries nothing out, so no box or new view disturbs the screens being
  // compared.
  desk.release(300, 200);
  desk.pressedAt(50, 10);
  trackMenus(desk.p, Menu::File);

  int changes = 0;
  // The first record is the baseline, taken with the menu already open, so the drawing of the menu
  // itself is not charged to a hover.
  for (size_t k = 1; k < polls.size(); ++k) {
    const Poll &from = polls[k - 1], &to = polls[k];
    EXPECT_LE(to.writes - from.writes, 5) << "pass " << k;
    EXPECT_LE(to.reads - from.reads, 1) << "pass " << k;
    EXPECT_TRUE(to.screen == from.screen) << "pass " << k;
    if (to.lit != from.lit) ++changes;
  }
  EXPECT_EQ(changes, 5);  // five items lit in turn
}

// A song of short notes on two channels, from the command line, so that it
// plays in the VU view.
struct PlayingDesk {
  // The song file has to exist before the Desk is made, since the command line names it. The first
  // channel climbs from 65 to 71 while the second falls from 71 to 65, so the notes keep changing
  // from row to row.
  PlayingDesk() {
    std::vector<std::vector<int16_t>> rows = {{253, 253}, {8, 8}, {254, 254}, {4, 4}};
    for (int i = 0; i < 40; ++i) rows.push_back({int16_t(65 + i % 7), int16_t(71 - i % 7)});
    rows.push_back({251, 251});
    dir.write("SONG.VSL", buildSongFile(makeSong(rows, 2)));
    MachineConfig config;
    config.command_tail = "song.vsl";
    desk = std::make_unique<Desk>(config);
  }
  // Counts the writes to the key-on registers with bit 0x20 set, from from_us up to but not
  // including to_us. It counts writes and not notes: a rewrite with the bit still set counts
  // again.
  size_t keyOnsBetween(uint64_t from_us, uint64_t to_us) const {
    size_t n = 0;
    for (const CardEvent& e : desk->recorder.fm())
      if (e.reg >= 0xB0 && e.reg <= 0xB9 && (e.value & 0x20) && e.time_us >= from_us && e.time_us < to_us) ++n;
    return n;
  }
  // Declared before the desk so that it is created first and destroyed last; the desk never
  // outlives the directory holding its song.
  TempDir dir;
  std::unique_ptr<Desk> desk;
};

// The view area outside the FILE menu's rectangle.
Screen viewBesideFileMenu(const Screen& s) {
  // The result is a plain run of pixels without the screen's shape, fit only for comparison with
  // another result of this function. The part left out reaches row 105 because closing the menu
  // restores that far.
  Screen out;
  for (int y = 26; y <= 444; ++y)
    for (int x = 0; x < 640; ++x)
      if (x > 100 || y > 105) out.push_back(at(s, x, y));
  return out;
}

TEST(Menus, PlaybackGoesOnWhileAMenuIsHeldOpen) {
  for (int16_t view : {kViewVuMeters, kViewStaff}) {
    SCOPED_TRACE(view);
    PlayingDesk playing;
    Desk& desk = *playing.desk;
    ASSERT_EQ(desk.p.Playing, -1);
    desk.p.ViewMode = view;
    buildScreen(desk.p);
    std::vector<Screen> views;
    desk.host.onPass = [&] {
      // With 1600 polls held, a copy every 400 passes gives about four, enough for the three
      // required below.
      if (desk.host.passes % 400 == 0) views.push_back(viewBesideFileMenu(desk.screen()));
    };
    const uint64_t opened = desk.host.now_us();
    // Holding still on the title lights no item, so the release changes neither the view nor the
    // screen. By the estimate below, two channels give about 40 key-ons in this time, well above
    // the 30 asked for.
    desk.hold(50, 10, 1600);
    desk.release(50, 10);
    desk.pressedAt(50, 10);
    trackMenus(desk.p, Menu::File);
    const uint64_t closed = desk.host.now_us();

    // Notes of 0.08 s: about 20 per channel while the menu is open.
    EXPECT_GT(playing.keyOnsBetween(opened, closed), 30u);
    ASSERT_GE(views.size(), 3u);
    bool moved = false;
    for (size_t i = 1; i < views.size(); ++i) moved = moved || views[i] != views[0];
    // The meters and note names move; the staff gets no notes.
    EXPECT_EQ(moved, view == kViewVuMeters);
  }
}

TEST(Menus, ARunOfTheMainLoopGoesOnToPlayAfterAMenuThatCarriedOutNothing) {
  PlayingDesk playing;
  Desk& desk = *playing.desk;
  // Playback is stopped first, so that the -1 at the end can only come from this pass.
  desk.p.Playing = 0;
  buildScreen(desk.p);
  desk.hold(50, 10);  // the main loop's poll: the FILE title
  desk.hold(50, 30);
  // Outside the menu, so Open loses its highlight and the release carries nothing out. The same
  // pass then goes on to its buttons and finds the pointer over Play.
  desk.hold(300, 460);
  desk.release(300, 460);  // over Play
  EXPECT_FALSE(runMainLoopPass(desk.p));
  EXPECT_EQ(desk.p.Playing, -1);
}

TEST(Menus, ContentsMakesTheMainLoopRebuildTheWholeScreen) {
  Desk desk;
  buildScreen(desk.p);
  // A current-file label in the menu bar, as a successful Open leaves it.
  fillBox(desk.p, 301, 1, 638, 23, 5);
  drawText(desk.p, "Current File : SONG.VSL    ", 302, 10, 1, 1, 15);
  // Taken with the label in place, so the rebuild at the end has to show the file name again as
  // well as the standard screen.
  const Screen before = desk.screen();
  // Ends the Help page, which would otherwise wait for a key.
  desk.pc.pushKey(' ');
  desk.hold(250, 10);
  desk.hold(250, 30);
  desk.release(250, 30);
  // True tells the caller to build the screen again; the pass does not do so itself, which is why
  // buildScreen is called below.
  EXPECT_TRUE(runMainLoopPass(desk.p));
  EXPECT_FALSE(desk.pc.keyWaiting());
  EXPECT_EQ(desk.p.menuSelection, 1);  // left for the rebuild to clear

  buildScreen(desk.p);
  EXPECT_EQ(desk.screen(), before) << firstDifferences(desk.screen(), before);
  EXPECT_EQ(desk.p.menuSelection, -1);
  EXPECT_EQ(desk.litItem(), 0);
}

}  // namespace
}  // namespace vorsel::testing
