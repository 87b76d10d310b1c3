// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The open-file dialog: a three-column grid of song files and a list of
// directories. Choosing a directory changes the process's current directory
// at once; the dialog returns a bare 12-character file name, valid in the
// current directory it leaves behind, or empty text after Escape.
#include <cstdint>
#include <string>

namespace vorsel {

struct Program;

constexpr float kDoubleClickWindow = 0.25f;  // seconds after the first click's release

enum DialogRegion : int16_t {
  kRegionNone = 0,
  kRegionFileGrid = 1,
  kRegionDirList = 2,
  kRegionDirUp = 3,
  kRegionDirDown = 4,
  kRegionFileLeft = 5,
  kRegionFileRight = 6,
};
constexpr int16_t kListFiles = 1, kListDirectories = 2;

// CHDIR's run-time error: a directory that vanished since the scan.
constexpr int16_t kErrPathNotFound = 76;

std::string runOpenDialog(Program& p, const std::string& extension);
void drawOpenDialog(Program& p);
void drawNameList(Program& p, int16_t which);
int16_t dialogHitTest(Program& p);
// 1 for a double-click on the file grid, else 0.
int16_t handleDialogClick(Program& p, int16_t region);

}  // namespace vorsel
