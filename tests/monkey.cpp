// SPDX-License-Identifier: LGPL-2.1-or-later
#include "monkey.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>

namespace vorsel::testing {

namespace fs = std::filesystem;

namespace {

// The screen as the monkey aims at it (the program's own click regions).
struct Box {
  int x1, y1, x2, y2;  // exclusive, as the program tests them
  // Both edges are excluded, so neighbouring titles share a border that belongs to neither: x =
  // 100 is in neither the FILE nor the DISPLAY title. The empty box in slot 0 holds no point at
  // all.
  bool holds(int x, int y) const { return x > x1 && x < x2 && y > y1 && y < y2; }
};
constexpr int kFile = 1, kDisplay = 2, kHelp = 3;
constexpr Box kTitles[4] = {{}, {0, 0, 100, 24}, {100, 0, 200, 24}, {200, 0, 300, 24}};
constexpr int kTitleSeedX[4] = {0, 2, 102, 202};  // flood-filled with colour 9 while open
constexpr int kOpenTitleColour = 9;
constexpr int kItemCount[4] = {0, 4, 2, 3};
// Each height falls strictly between the matching kItemTop and kItemBottom, as 52 does between 44
// and 60 for FILE's second item. planMenu finds an item again from its height alone, so the
// heights within one menu must differ.
constexpr int kItemY[4][5] = {{}, {0, 35, 52, 70, 86}, {0, 35, 52}, {0, 35, 52, 70}};
constexpr int kItemTop[4][5] = {{}, {0, 27, 44, 61, 79}, {0, 27, 44}, {0, 27, 44, 62}};
constexpr int kItemBottom[4][5] = {{}, {0, 43, 60, 78, 94}, {0, 43, 60}, {0, 43, 61, 79}};
constexpr int kItemLeft[4] = {0, 4, 100, 200}, kItemRight[4] = {0, 100, 200, 300};
// FILE's left limit lies beyond any x the monkey aims at, so a release to the left of its items
// does not clear the selection. At (2, 50) no item is hit, since x must be above 4, and the old
// selection stands.
constexpr int kOutsideLeft[4] = {0, -32768, 100, 200}, kOutsideRight[4] = {0, 100, 200, 300};
constexpr int kOutsideBelow[4] = {0, 95, 75, 83};
constexpr int kSwitchOrder[4][2] = {{}, {kDisplay, kHelp}, {kFile, kHelp}, {kFile, kDisplay}};
constexpr int kShellItem = 2, kExitItem = 4;  // of FILE
// A point that is on no title, outside every menu and in no region of the
// main screen or the dialog.
constexpr int kNeutralX = 400, kNeutralY = 300;
// A press that would open ".." goes here instead: left of both dialog lists and below the titles.
constexpr int kPressAsideX = 30, kPressAsideY = 300;

constexpr Box kTransportButtons[4] = {{240, 450, 280, 475}, {280, 450, 320, 475}, {320, 450, 360, 475}, {360, 450, 400, 475}};
constexpr Box kFileGrid{90, 190, 435, 338}, kDirList{456, 190, 552, 338};
// The order matters: planDialog takes entries 2 to 5 as the arrows, after the two lists.
constexpr Box kDialogRegions[] = {kFileGrid, kDirList, {558, 190, 570, 210}, {558, 320, 570, 338},
                                  {88, 350, 104, 365}, {420, 350, 437, 365}};

const std::vector<std::vector<uint8_t>> kKeys = {
    {27}, {13}, {9}, {8}, {' '}, {0, 'H'}, {0, 'P'}, {0, 'K'}, {0, 'M'}, {'a'}, {'q'}, {'Y'}, {'n'}, {'7'}, {'x'}};
// Esc is left out so that it does not cut a run of dialog actions short; planDialog may add it at
// the end.
const std::vector<std::vector<uint8_t>> kDialogKeys = {{13}, {9}, {0, 'H'}, {0, 'P'}, {0, 'K'}, {0, 'M'}};

std::string keyName(const std::vector<uint8_t>& keys) {
  // Any two-byte key other than H, P or K is named "Right", so a further extended key in the
  // tables needs a name of its own here.
  if (keys.size() == 2) return keys[1] == 'H' ? "Up" : keys[1] == 'P' ? "Down" : keys[1] == 'K' ? "Left" : "Right";
  switch (keys[0]) {
    case 27: return "Esc";
    case 13: return "Enter";
    case 9: return "Tab";
    case 8: return "Backspace";
    case ' ': return "Space";
    default: return std::string(1, char(keys[0]));
  }
}

std::string trimmed(const std::string& s) {
  size_t a = s.find_first_not_of(' ');
  // A string empty or all spaces must return early, because substr from npos would throw.
  return a == std::string::npos ? "" : s.substr(a, s.find_last_not_of(' ') - a + 1);
}

std::string currentDirectory() {
  std::vector<char> buffer(4096);
  // On failure the result is empty, which check reports as having left the tree and atTopOfTree
  // counts as the top.
  return getcwd(buffer.data(), buffer.size()) ? buffer.data() : "";
}

void copyInto(const fs::path& from, const fs::path& to) { fs::copy_file(from, to, fs::copy_options::overwrite_existing); }

}  // namespace

MonkeyTree::MonkeyTree(const fs::path& songs_dir) {
  // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
  char pattern[] = "/tmp/vorsel-monkey-XXXXXX";
  guard_ = mkdtemp(pattern);
  // The tree sits one level below the temporary directory, so a single climb out of the root still
  // lands inside the guard, which check accepts.
  root_ = guard_ + "/tree";
  const fs::path r = root_;
  fs::create_directories(r / "Sub Directory" / "deeper");
  fs::create_directories(r / "many");
  fs::create_directories(r / "empty");
  // A directory whose name looks like a song's.
  fs::create_directories(r / "X.VSL");
  std::vector<fs::path> songs;
  for (const auto& e : fs::directory_iterator(songs_dir))
    if (e.path().extension() == ".VSL") songs.push_back(e.path());
  // Directory iteration has no fixed order; sorting makes the choice of songs by index below
  // repeatable for the same set of files.
  std::sort(songs.begin(), songs.end());
  for (const fs::path& s : songs) copyInto(s, r / s.filename());
  // Without a song there is nothing to index, and the modulo below would divide by zero.
  if (!songs.empty()) {
    copyInto(songs[0], r / "Long Song Name.vsl");
    copyInto(songs[0], r / "name with spaces.VSL");
    copyInto(songs.back(), r / "Sub Directory" / "Another Long Name.vsl");
    copyInto(songs[songs.size() / 2], r / "Sub Directory" / "deeper" / "DEEP.VSL");
    for (int i = 1; i <= 40; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "S%02d.VSL", i);
      // The songs are dealt out in turn: with three of them, S01 gets the second, S02 the third
      // and S03 the first.
      copyInto(songs[size_t(i) % songs.size()], r / "many" / name);
    }
  }
  std::ofstream(r / "BAD.VSL") << "not a song at all";
  std::ofstream(r / "EMPTY.VSL");
  std::ofstream(r / "ONE.VSL") << "V";
  std::ofstream(r / "notes.txt") << "a file the filter hides";
  // The working directory belongs to the whole process, so it is kept for the destructor to
  // restore. The change comes after the copying, so that a relative songs_dir still resolves.
  previous_ = fs::current_path();
  fs::current_path(r);
}

MonkeyTree::~MonkeyTree() {
  // Step out of the tree before deleting it.
  fs::current_path(previous_);
  if (!keep_) fs::remove_all(guard_);
}

bool Monkey::atTopOfTree() {
  const std::string cwd = currentDirectory();
  // The added slash tells the root from what is below it: ".../tree" does not match and counts as
  // the top, ".../tree/many" does match and does not.
  return cwd.rfind(tree_.root() + "/", 0) != 0;  // the root itself, the guard, or outside
}

void Monkey::violation(Program& p, const std::string& what) {
  // A broken rule is likely to be seen again on each later pass, so the list stops at 20 entries.
  if (violations_.size() >= 20) return;
  const FilesState& f = p.files;
  char state[200];
  std::snprintf(state, sizeof state, " (SelectedFile %d, SelectedDir %d, FileTop %d, DirTop %d, FmVolume %d)",
                f.SelectedFile, f.SelectedDir, f.FileTop, f.DirTop, p.FmVolume);
  violations_.push_back("pass " + std::to_string(passes_) + ", time " + std::to_string(pc_->now_us()) + " us: " +
                        what + state);
}

void Monkey::check(Program& p) {
  const FilesState& f = p.files;
  if (f.SelectedFile != 0 && f.SelectedDir != 0) violation(p, "SelectedFile and SelectedDir both set");
  if (f.DirTop < 1) violation(p, "DirTop below 1");
  // The file list scrolls by whole columns of nine: 1, 10 and 19 pass, while 5 fails because 4 is
  // no multiple of 9.
  if (f.FileTop < 1 || (f.FileTop - 1) % 9 != 0) violation(p, "FileTop not 1 + 9k");
  if (p.FmVolume < 0 || p.FmVolume > 15) violation(p, "FmVolume outside 0 to 15");
  const int L = p.song.noteStreamLength();
  for (int c = 1; c <= p.song.channelCount() && c < int(p.song.channels.size()); ++c) {
    const int position = p.song.channels[size_t(c)].position;
    // A position equal to L, just past the last element, is allowed.
    if (position < 0 || position > L)
      violation(p, "channel " + std::to_string(c) + " at position " + std::to_string(position) + " of " +
                       std::to_string(L));
  }
  if (pc_->fatalErrorShown()) violation(p, "the fatal-error screen");
  else if (pc_->vga().mode() == Vga::Mode::Text && passes_ > 10) violation(p, "the text screen (the shell?)");
  const std::string cwd = currentDirectory();
  if (cwd.rfind(tree_.guard(), 0) != 0) violation(p, "left the tree: " + cwd);
  directories_.insert(cwd);
  songs_.insert(p.CurrentFileName);
  for (int m = kFile; m <= kHelp; ++m)
    if (pc_->vga().pixel(kTitleSeedX[m], 2) == kOpenTitleColour) ++menu_passes_[m];
  // The dialog's double frame.
  if (pc_->vga().pixel(58, 88) == 15 && pc_->vga().pixel(60, 90) == 15 && pc_->vga().pixel(59, 89) == 0)
    ++dialog_passes_;
  if (p.Playing == -1) ++playing_passes_;
}

// The menu open at a release, the one it switches to when the release is on
// another title, and the selection its action would run with.
bool Monkey::releaseIsSafe(Program& p, int x, int y) {
  int open = 0;
  for (int m = kFile; m <= kHelp; ++m)
    if (pc_->vga().pixel(kTitleSeedX[m], 2) == kOpenTitleColour) open = m;
  if (open == 0) return true;
  for (int other : kSwitchOrder[open])
    if (kTitles[other].holds(x, y)) {
      open = other;
      break;
    }
  // Start from the program's own selection, since a release that is neither on an item nor outside
  // the menu leaves it as it was.
  int selection = p.menuSelection;
  for (int k = 1; k <= kItemCount[open]; ++k)
    if (x > kItemLeft[open] && x < kItemRight[open] && y > kItemTop[open][k] && y < kItemBottom[open][k]) selection = k;
  if (selection == p.menuSelection && (x < kOutsideLeft[open] || x > kOutsideRight[open] || y > kOutsideBelow[open]))
    selection = 0;
  // With FILE open, a release at (50, 50) is on item 2 and is refused. play then moves it to the
  // neutral point, whose x of 400 is past FILE's right limit, so the selection becomes 0 and
  // nothing runs.
  return !(open == kFile && (selection == kShellItem || selection == kExitItem));
}

// At the top of the tree, a second click on ".." in the directory list
// would climb out of it.
bool Monkey::pressIsSafe(Program& p, int x, int y) {
  if (!kDirList.holds(x, y) || p.files.ClickArmed == 0 || !atTopOfTree()) return true;
  // Nine rows share the list's 148 pixels. With DirTop at 1, y = 191 gives 1 + 0 + 1 = 2 and y =
  // 337 gives 1 + 1323 / 148 + 1 = 10. An index past the end of DirList has no entry to open and
  // passes.
  const size_t index = size_t(p.files.DirTop + (y - 190) * 9 / 148 + 1);
  return index >= p.DirList.size() || trimmed(p.DirList[index]) != "..";
}

bool Monkey::keyIsSafe(Program& p, const std::vector<uint8_t>& keys) {
  // Only Enter acts on the selected directory. Two-byte keys start with 0 and so pass here.
  if (keys[0] != 13 || p.files.SelectedDir == 0 || !atTopOfTree()) return true;
  const size_t index = size_t(p.files.SelectedDir);
  return index >= p.DirList.size() || trimmed(p.DirList[index]) != "..";
}

void Monkey::play(Program& p, Step step) {
  const uint64_t now = pc_->now_us();
  char time[32];
  std::snprintf(time, sizeof time, "%llu.%06llu", (unsigned long long)(now / 1000000),
                (unsigned long long)(now % 1000000));
  if (step.is_key) {
    // The step has already been taken off the plan by onPass, so the key is dropped, not retried,
    // and does not enter the script.
    if (pc_->keyWaiting()) return;  // one key at a time, so each is judged where it lands
    if (!keyIsSafe(p, step.keys)) {
      // Tab takes the place of the refused Enter. The script records what was really sent, so it
      // shows the Tab.
      step.keys = {9};
      ++relocated_;
    }
    for (uint8_t k : step.keys) pc_->pushKey(k);
    script_ += std::string(time) + " key " + keyName(step.keys) + "\n";
    return;
  }
  // Only a change of the button is judged: a press here, a release below. Moves with the button
  // held or up go through unchecked.
  if (step.left && !left_down_ && !pressIsSafe(p, step.x, step.y)) {
    step.x = kPressAsideX, step.y = kPressAsideY;
    ++relocated_;
  }
  if (!step.left && left_down_ && !releaseIsSafe(p, step.x, step.y)) {
    step.x = kNeutralX, step.y = kNeutralY;
    ++relocated_;
  }
  pc_->mouse().moveTo(step.x, step.y);
  pc_->mouse().setButtons(step.left, false);
  // The next step is compared with these to tell a press or release from a plain move, and an idle
  // gesture repeats them.
  x_ = step.x, y_ = step.y, left_down_ = step.left;
  script_ += std::string(time) + " mouse " + std::to_string(step.x) + " " + std::to_string(step.y) +
             (step.left ? " left\n" : "\n");
}

void Monkey::onPass(Program& p, VirtualPc& pc) {
  // Set first, because check, the guards and play all reach the machine through it.
  pc_ = &pc;
  ++passes_;
  check(p);
  // A new gesture is planned only when the last has been played out. Each gesture must add at
  // least one step, since steps_[next_step_] is read straight afterwards.
  if (next_step_ >= steps_.size()) {
    steps_.clear();
    next_step_ = 0;
    plan(p);
  }
  // One step at most is played in a pass. A step with wait_passes 3 lets three passes go by and is
  // played on the fourth.
  if (wait_ < steps_[next_step_].wait_passes) {
    ++wait_;
    return;
  }
  wait_ = 0;
  play(p, steps_[next_step_++]);
}

void Monkey::addClick(int x, int y, int hold) {
  // The pointer arrives with the button up before it presses. The hold is the wait before the
  // release, so it sets how long the button stays down.
  addMouse(random_.between(1, 40), x, y, false);
  addMouse(random_.between(1, 5), x, y, true);
  addMouse(hold, x, y, false);
}

void Monkey::addRandomKey() { addKey(random_.between(1, 80), kKeys[size_t(random_.below(int(kKeys.size())))]); }

void Monkey::planMenu(Program&) {
  int menu = random_.between(kFile, kHelp);
  const Box& title = kTitles[menu];
  addMouse(random_.between(1, 60), random_.between(title.x1 + 2, title.x2 - 2), random_.between(2, 22), false);
  addMouse(random_.between(1, 5), random_.between(title.x1 + 2, title.x2 - 2), random_.between(2, 22), true);
  if (random_.chance(30)) {  // over to another title
    // This may draw the same title again. From here on menu is the new one, while title still
    // refers to the first.
    menu = random_.between(kFile, kHelp);
    addMouse(random_.between(1, 40), random_.between(kTitles[menu].x1 + 2, kTitles[menu].x2 - 2), 12, true);
  }
  for (int hovers = random_.between(1, 3); hovers > 0; --hovers) {
    const int item = random_.between(1, kItemCount[menu]);
    addMouse(random_.between(1, 120), random_.between(kItemLeft[menu] + 5, kItemRight[menu] - 5), kItemY[menu][item],
             true);
  }
  const int ending = random_.below(100);
  int item = 0;
  if (ending < 70) {  // on the last item hovered: its action
    // The hovered item was local to the loop above, so it is recovered from the height of the last
    // step.
    for (int k = 1; k <= kItemCount[menu]; ++k)
      if (steps_.back().y == kItemY[menu][k]) item = k;
    addMouse(random_.between(1, 30), steps_.back().x, steps_.back().y, false);
  } else if (ending < 85) {
    // From y = 100 down, the point is below the lowest limit in kOutsideBelow, 95, so the release
    // selects nothing.
    addMouse(random_.between(1, 30), random_.between(0, 639), random_.between(100, 479), false);
  } else {
    // Back on the title first pressed, even if the pointer has since gone to another menu.
    addMouse(random_.between(1, 30), random_.between(title.x1 + 2, title.x2 - 2), 12, false);
  }
  // A box waits for a key; the dialog wants a few of its own.
  if (menu == kFile && item == 1) {
    planDialog();
  } else if (item != 0 && menu != kDisplay) {
    addKey(random_.between(20, 600), kKeys[size_t(random_.below(int(kKeys.size())))]);
  }
}

void Monkey::planDialog() {
  for (int actions = random_.between(3, 25); actions > 0; --actions) {
    const int kind = random_.below(100);
    if (kind < 25) {
      addClick(random_.between(kFileGrid.x1 + 1, kFileGrid.x2 - 1), random_.between(191, 337), random_.between(1, 8));
    } else if (kind < 45) {
      addClick(random_.between(kDirList.x1 + 1, kDirList.x2 - 1), random_.between(191, 337), random_.between(1, 8));
    } else if (kind < 60) {  // a double-click, or one that comes late
      const Box& list = random_.chance(50) ? kFileGrid : kDirList;
      const int x = random_.between(list.x1 + 1, list.x2 - 1), y = random_.between(191, 337);
      addClick(x, y, random_.between(1, 5));
      // Four in five second presses follow within 150 passes; the others wait at least 250, to
      // come too late for a double-click.
      addMouse(random_.chance(80) ? random_.between(1, 150) : random_.between(250, 400), x, y, true);
      addMouse(random_.between(1, 10), x, y, false);
    } else if (kind < 72) {  // the arrows, sometimes held
      const Box& b = kDialogRegions[size_t(random_.between(2, 5))];
      addClick((b.x1 + b.x2) / 2, (b.y1 + b.y2) / 2, random_.chance(30) ? random_.between(50, 600) : 2);
    } else {
      addKey(random_.between(5, 100), kDialogKeys[size_t(random_.below(int(kDialogKeys.size())))]);
    }
  }
  // Otherwise the dialog may stay open, and the next gesture then plays on top of it.
  if (random_.chance(40)) addKey(random_.between(5, 200), {27});
}

void Monkey::plan(Program& p) {
  const int roll = random_.below(100);
  // The limits are cumulative, so each share is the gap to the one before: rolls 28 to 49 give a
  // menu, 22 in a hundred, and 95 to 99 leave 5 for idling.
  Gesture g = roll < 18 ? kClick : roll < 28 ? kDrag : roll < 50 ? kMenu : roll < 57 ? kTransport
            : roll < 67 ? kVuControls : roll < 77 ? kKey : roll < 95 ? kDialog : kIdle;
  ++gestures_[g];
  switch (g) {
    case kClick:
      addClick(random_.between(0, 639), random_.between(0, 479), random_.between(1, 200));
      break;
    case kDrag:
      addMouse(random_.between(1, 40), random_.between(0, 639), random_.between(0, 479), true);
      for (int moves = random_.between(1, 8); moves > 0; --moves)
        addMouse(random_.between(1, 100), random_.between(-20, 660), random_.between(-20, 500), true);
      addMouse(random_.between(1, 50), random_.between(0, 639), random_.between(0, 479), false);
      break;
    case kMenu:
      planMenu(p);
      break;
    case kTransport: {
      const Box& b = kTransportButtons[size_t(random_.below(4))];
      addClick(random_.between(b.x1 + 1, b.x2 - 1), random_.between(b.y1 + 1, b.y2 - 1),
               random_.chance(20) ? random_.between(100, 800) : random_.between(1, 20));
      break;
    }
    case kVuControls:
      if (random_.chance(60)) {
        // Two rows of ten controls, 56 pixels apart: c = 1 gives x from 67 to 92, c = 10 from 571
        // to 596.
        const int c = random_.between(1, 10), top = random_.chance(50) ? 75 : 115;
        addClick(random_.between(56 * c + 11, 56 * c + 36), random_.between(top + 1, top + 24), random_.between(1, 30));
      } else {  // the knob, dragged
        // The knob moves with the volume, 5 pixels a step: y is 337 at volume 0 and 412 at 15. It
        // is worked out at planning time, a few passes before the press.
        const int y = 5 * p.FmVolume + 337;
        addMouse(random_.between(1, 40), 320, y, false);
        addMouse(random_.between(1, 5), 320, y, true);
        for (int moves = random_.between(1, 5); moves > 0; --moves)
          addMouse(random_.between(5, 80), 320 + random_.between(-15, 15), random_.between(300, 460), true);
        addMouse(random_.between(1, 30), 320, random_.between(300, 460), false);
      }
      break;
    case kKey:
      addRandomKey();
      break;
    case kDialog:
      // In the other cases the dialog's inputs go to whatever is on the screen.
      if (random_.chance(60)) {  // FILE, then "Open"
        addMouse(random_.between(1, 60), 50, 12, true);
        addMouse(random_.between(2, 60), 50, kItemY[kFile][1], true);
        addMouse(random_.between(1, 20), 50, kItemY[kFile][1], false);
      }
      planDialog();
      break;
    case kIdle:
    case kGestureCount:
      // Position and button are repeated unchanged, so play sees neither a press nor a release,
      // even in the middle of a drag.
      addMouse(random_.between(100, 1500), x_, y_, left_down_);
      break;
  }
}

std::string Monkey::gestureCounts() const {
  // Indexed by the gesture's number, so the names must keep the order of the Gesture values.
  static const char* names[kGestureCount] = {"click", "drag", "menu", "transport", "vu", "key", "dialog", "idle"};
  std::string out;
  for (int g = 0; g < kGestureCount; ++g) out += std::string(g ? ", " : "") + names[g] + " " + std::to_string(gestures_[g]);
  out += "; passes with FILE, DISPLAY, HELP open " + std::to_string(menu_passes_[1]) + ", " +
         std::to_string(menu_passes_[2]) + ", " + std::to_string(menu_passes_[3]) + "; with the dialog open " +
         std::to_string(dialog_passes_) + "; playing " + std::to_string(playing_passes_) + "; directories visited " +
         std::to_string(directories_.size()) + "; current files " + std::to_string(songs_.size() - 1);
  return out + "; inputs moved aside by the guards " + std::to_string(relocated_);
}

}  // namespace vorsel::testing
