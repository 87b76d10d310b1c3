// SPDX-License-Identifier: LGPL-2.1-or-later
#include "files/open_dialog.h"

#include "state/program.h"
#include "files/directory_scan.h"
#include "mouse/mouse.h"
#include "ui/draw.h"
#include "ui/font.h"
#include "ui/screen.h"

namespace vorsel {

namespace {

// Runs a file chooser that polls mouse and keyboard until a file is picked or Escape is pressed.
// Each pass of runOpenDialog acts on a waiting key first, then on a held mouse button. The file
// grid, three columns of nine rows, and the nine-row directory list share one selection: a
// non-zero index in one means 0 in the other. Scroll positions, selections and click timing live
// in p.files, and entering a directory leads to a rescan and a full redraw.
constexpr int16_t kBackground = 0, kPathColour = 12, kHighlightColour = 14, kTextColour = 15;
constexpr int kGridCells = 27, kGridRows = 9, kListRows = 9;

constexpr int kKeyEnter = 13, kKeyTab = 9, kKeyEscape = 27;
constexpr char kScanUp = 'H', kScanDown = 'P', kScanRight = 'M', kScanLeft = 'K';

void writeAt(Program& p, int16_t row, int16_t column, const std::string& text) {
  setTextCursor(p, row, column);
  printLine(p, text);
}

std::string trimmed(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool inside(const MouseState& m, int xMin, int xMax, int yMin, int yMax) {
  return m.x > xMin && m.x < xMax && m.y > yMin && m.y < yMax;
}

// The original did not check the change, and a directory that DOS refused
// (gone since the scan, or not to be entered) ended the program in the
// trap. Here it beeps; the caller's rescan then shows the directory as it is.
void enterDirectory(Program& p, const std::string& entry) {
  // Wipes the inside of the file grid while the directory changes; the caller's redraw fills it
  // again.
  fillBox(p, 91, 191, 434, 337, kBackground);
  if (p.pc.dos().changeDirectory(trimmed(entry)) != dos::kOk) p.pc.beep();
}

// leftDown changes only through pollMouse, so the loop has to keep polling.
void waitForButtonUp(Program& p) {
  while (p.mouse.leftDown != 0) pollMouse(p);
}

// The first click waits for its release and arms; a second click before the
// deadline is a double-click; a late one only disarms.
enum class Click { First, Double, Late };

Click classifyClick(Program& p) {
  FilesState& f = p.files;
  if (f.ClickArmed != 0) {
    if (p.pc.clockSeconds() < f.ClickDeadline) return Click::Double;
    // Returns without waiting for the release, so if the button is still down on the next pass,
    // that pass counts as a first click.
    f.ClickArmed = 0;
    return Click::Late;
  }
  waitForButtonUp(p);
  // The window runs from the release of the first click, not from its press.
  f.ClickDeadline = p.pc.clockSeconds() + kDoubleClickWindow;
  f.ClickArmed = -1;
  return Click::First;
}

void keyUp(Program& p) {
  FilesState& f = p.files;
  if (f.SelectedFile != 0) {
    if (f.SelectedFile > 1) {
      // The selection is in the top left cell, so the grid scrolls back one column: top 10 with
      // selection 10 becomes top 1 with selection 9, the bottom of the first column.
      if (f.FileTop == f.SelectedFile) f.FileTop -= 9;
      --f.SelectedFile;
    }
    drawNameList(p, kListFiles);
  }
  if (f.SelectedDir != 0) {
    // Entry 1 is never shown, so 2 is the lowest selection. The first visible row is DirTop + 1,
    // which is why the scroll test below adds 1.
    if (f.SelectedDir > 2) {
      if (f.DirTop + 1 == f.SelectedDir) --f.DirTop;
      --f.SelectedDir;
    }
    drawNameList(p, kListDirectories);
  }
}

void keyDown(Program& p) {
  FilesState& f = p.files;
  if (f.SelectedFile != 0) {
    if (f.SelectedFile < f.FileCount) {
      // A distance of 26 is the last of the 27 cells. Top 1 with selection 27 becomes top 10 with
      // selection 28, at the head of the third column.
      if (f.SelectedFile - f.FileTop == 26) f.FileTop += 9;
      ++f.SelectedFile;
    }
    drawNameList(p, kListFiles);
  }
  if (f.SelectedDir != 0) {
    if (f.SelectedDir < f.DirCount) {
      // The last visible row is DirTop + 9: top 1 with selection 10 becomes top 2 with selection
      // 11, still on the bottom row.
      if (f.SelectedDir == f.DirTop + 9) ++f.DirTop;
      ++f.SelectedDir;
    }
    drawNameList(p, kListDirectories);
  }
}

// May scroll by a column even when the cell to the right is empty, as the
// original did.
void keyRight(Program& p) {
  FilesState& f = p.files;
  if (f.SelectedFile == 0) return;
  if (f.SelectedFile + 9 <= f.FileCount + 1) {
    // FileTop / 9 + 1 is the middle visible column, counted from 0, so this scrolls when the
    // selection is in the right one. With 40 files, top 1 and selection 20, 2 > 1 holds: top
    // becomes 10 and selection 29, again in the right column.
    if ((f.SelectedFile - 1) / 9 > f.FileTop / 9 + 1) f.FileTop += 9;
    if (f.SelectedFile + 9 <= f.FileCount) f.SelectedFile += 9;
  }
  drawNameList(p, kListFiles);
}

void keyLeft(Program& p) {
  FilesState& f = p.files;
  if (f.SelectedFile == 0) return;
  if (f.SelectedFile - 9 >= 1) {
    // Scrolls when the selection is in the left visible column: top 10 with selection 12 gives 1 <
    // 2, so top becomes 1 and selection 3.
    if ((f.SelectedFile - 1) / 9 < f.FileTop / 9 + 1) f.FileTop -= 9;
    f.SelectedFile -= 9;
  }
  drawNameList(p, kListFiles);
}

// True when Enter chose a file, which is then in chosen.
bool keyEnter(Program& p, std::string& chosen) {
  FilesState& f = p.files;
  // Without a selected directory, Enter applies to the file grid, and a blank cell or no selection
  // does nothing.
  if (f.SelectedDir == 0) {
    if (f.SelectedFile != 0 && !isBlankEntry(entryAt(p.FileList, f.SelectedFile))) {
      chosen = entryAt(p.FileList, f.SelectedFile);
      return true;
    }
    return false;
  }
  const std::string entry = entryAt(p.DirList, f.SelectedDir);
  if (isBlankEntry(entry)) return false;
  enterDirectory(p, entry);
  // Selects the first visible row, since scanDirectory puts DirTop back to 1.
  f.SelectedDir = 2;
  scanDirectory(p);
  drawOpenDialog(p);
  return false;
}

void keyTab(Program& p) {
  FilesState& f = p.files;
  // With nothing selected, as when the dialog opens, the first Tab goes to the directories.
  if (f.SelectedDir == 0) {
    f.SelectedDir = 2;
    f.SelectedFile = 0;
  } else {
    f.SelectedDir = 0;
    f.SelectedFile = 1;
  }
  drawNameList(p, kListFiles);
  drawNameList(p, kListDirectories);
}

enum class KeyOutcome { Stay, Chosen, Cancelled };

KeyOutcome actOnKey(Program& p, int key, std::string& chosen) {
  // A 0 announces an extended key whose scan code is the next read. This keeps a typed letter H,
  // which arrives as a plain key, from acting as the up arrow.
  if (key == 0) {
    switch (p.pc.readKey()) {
      case kScanUp: keyUp(p); break;
      case kScanDown: keyDown(p); break;
      case kScanRight: keyRight(p); break;
      case kScanLeft: keyLeft(p); break;
      default: break;
    }
    return KeyOutcome::Stay;
  }
  if (key == kKeyEnter) return keyEnter(p, chosen) ? KeyOutcome::Chosen : KeyOutcome::Stay;
  if (key == kKeyTab) keyTab(p);
  if (key == kKeyEscape) return KeyOutcome::Cancelled;
  return KeyOutcome::Stay;
}

}  // namespace

void drawOpenDialog(Program& p) {
  const FilesState& f = p.files;
  hidePointer(p);
  drawBoxOutline(p, 58, 88, 582, 372, kTextColour);
  fillBox(p, 59, 89, 581, 371, kBackground);
  drawBoxOutline(p, 60, 90, 580, 370, kTextColour);
  writeAt(p, 7, 29, "Open a Vorsel Song (*.VSL)");
  writeAt(p, 11, 30, "Files                        Directories");
  drawBoxOutline(p, 90, 190, 435, 338, kTextColour);
  drawBoxOutline(p, 88, 188, 437, 340, kTextColour);
  drawNameList(p, kListDirectories);
  setTextColour(p, kPathColour);
  printCentred(p, 9, trimmed(f.CurrentPath));
  setTextColour(p, kTextColour);
  // The up and down arrows of the PC character set mark the areas dialogHitTest reports as
  // kRegionDirUp and kRegionDirDown, so marks and areas must move together.
  writeAt(p, 13, 71, "\x18");
  writeAt(p, 21, 71, "\x19");
  drawBoxOutline(p, 558, 190, 570, 338, kTextColour);
  writeAt(p, 23, 12, "\x11-" + std::string(39, ' ') + "-\x10");
  drawBoxOutline(p, 88, 350, 437, 365, kTextColour);
  drawNameList(p, kListFiles);
  showPointer(p);
}

void drawNameList(Program& p, int16_t which) {
  const FilesState& f = p.files;
  hidePointer(p);
  if (which == kListFiles) {
    for (int k = 0; k < kGridCells; ++k) {
      const int index = f.FileTop + k;
      setTextColour(p, index == f.SelectedFile ? kHighlightColour : kTextColour);
      // The grid fills column by column: k = 10 lands on row 14, column 28. Past the last file a
      // blank entry is drawn, which overwrites any name left from before.
      writeAt(p, int16_t(13 + k % kGridRows), int16_t(14 + 14 * (k / kGridRows)), entryAt(p.FileList, index));
    }
  } else {
    for (int i = 1; i <= kListRows; ++i) {
      // i starts at 1, so with DirTop at its minimum of 1 the first row shows entry 2.
      const int index = f.DirTop + i;
      setTextColour(p, index == f.SelectedDir ? kHighlightColour : kTextColour);
      writeAt(p, int16_t(12 + i), 58, entryAt(p.DirList, index));
    }
    drawBoxOutline(p, 456, 190, 552, 338, kTextColour);
    drawBoxOutline(p, 454, 188, 554, 340, kTextColour);
  }
  setTextColour(p, kTextColour);
  showPointer(p);
}

// The regions do not overlap, so the order of the tests does not matter. Bounds are exclusive: x =
// 90 misses the grid and 91 hits it.
int16_t dialogHitTest(Program& p) {
  const MouseState& m = p.mouse;
  if (inside(m, 90, 435, 190, 338)) return kRegionFileGrid;
  if (inside(m, 456, 552, 190, 338)) return kRegionDirList;
  if (inside(m, 558, 570, 190, 210)) return kRegionDirUp;
  if (inside(m, 558, 570, 320, 338)) return kRegionDirDown;
  if (inside(m, 88, 104, 350, 365)) return kRegionFileLeft;
  if (inside(m, 420, 437, 350, 365)) return kRegionFileRight;
  return kRegionNone;
}

int16_t handleDialogClick(Program& p, int16_t region) {
  FilesState& f = p.files;
  const int x = p.mouse.x, y = p.mouse.y;
  // Meaningful only for the two lists, where y runs from 191 to 337 and row from 0 to 8; y = 240
  // gives 450 / 148 = 3, the fourth row.
  const int row = (y - 190) * 9 / 148;  // the grid's 148 pixels over nine rows
  switch (region) {
    case kRegionFileGrid: {
      // The inner division must be done first, as it yields the whole column 0 to 2. With top 1, x
      // = 220 and row 3 this gives 1 + 9 + 3 = 13. The result can lie past the last file, so the
      // caller checks for a blank entry.
      f.SelectedFile = int16_t(f.FileTop + 9 * ((x - 90) / 115) + row);
      f.SelectedDir = 0;
      // The 1 tells runOpenDialog to take SelectedFile as the choice.
      if (classifyClick(p) == Click::Double) return 1;
      drawNameList(p, kListFiles);
      drawNameList(p, kListDirectories);
      return 0;
    }
    case kRegionDirList: {
      f.SelectedDir = int16_t(f.DirTop + row + 1);
      f.SelectedFile = 0;
      if (classifyClick(p) == Click::Double) {
        const std::string entry = entryAt(p.DirList, f.SelectedDir);
        if (!isBlankEntry(entry)) {
          enterDirectory(p, entry);
          // The old index would point into the new directory's list.
          f.SelectedDir = 0;
          scanDirectory(p);
          drawOpenDialog(p);
          // The original went on with the press still held, and every pass
          // within the window entered the directory now under the pointer.
          waitForButtonUp(p);
        }
      }
      drawNameList(p, kListDirectories);
      drawNameList(p, kListFiles);
      return 0;
    }
    case kRegionDirUp:
      if (f.DirTop > 1) {
        --f.DirTop;
        drawNameList(p, kListDirectories);
        drawNameList(p, kListFiles);
      }
      return 0;
    case kRegionDirDown:
      // Stops once the last directory is on the bottom row: with 12 directories DirTop goes no
      // further than 3.
      if (f.DirTop + 9 < f.DirCount) {
        ++f.DirTop;
        drawNameList(p, kListDirectories);
        drawNameList(p, kListFiles);
      }
      return 0;
    case kRegionFileLeft:
      // FileTop starts at 1 and moves in steps of 9, so above 1 it is at least 10 and the step
      // back cannot pass 1.
      if (f.FileTop > 1) {
        f.FileTop -= 9;
        drawNameList(p, kListFiles);
        drawNameList(p, kListDirectories);
      }
      return 0;
    case kRegionFileRight:
      // Scrolls only while a file lies beyond the 27 visible cells: with top 1, the 28th file is
      // the first to allow it.
      if (f.FileTop + 27 <= f.FileCount) {
        f.FileTop += 9;
        drawNameList(p, kListFiles);
        drawNameList(p, kListDirectories);
      }
      return 0;
    default:
      return 0;
  }
}

// Returns the chosen name still padded to 12 characters, or an empty string after Escape. The
// extension is cut or padded to three characters and upper-cased, so "vsl" matches names ending in
// VSL.
std::string runOpenDialog(Program& p, const std::string& extension) {
  FilesState& f = p.files;
  f.ExtFilter = extension;
  f.ExtFilter.resize(3, ' ');
  for (char& c : f.ExtFilter)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  f.DirTop = 1;
  f.SelectedFile = 0;
  f.SelectedDir = 0;
  // Needs ExtFilter set first, and resets FileTop as well.
  scanDirectory(p);
  drawOpenDialog(p);
  for (;;) {
    pollMouse(p);
    const int key = p.pc.readKey();
    if (key >= 0) {
      std::string chosen;
      switch (actOnKey(p, key, chosen)) {
        case KeyOutcome::Chosen: return chosen;
        case KeyOutcome::Cancelled: return "";
        case KeyOutcome::Stay: break;
      }
    }
    if (p.mouse.leftDown != 0) {
      const int16_t region = dialogHitTest(p);
      // A double-click on an empty cell also returns 1, so the entry is tested before it ends the
      // dialog.
      if (region != kRegionNone && handleDialogClick(p, region) == 1 &&
          !isBlankEntry(entryAt(p.FileList, f.SelectedFile)))
        return entryAt(p.FileList, f.SelectedFile);
    }
  }
}

}  // namespace vorsel
