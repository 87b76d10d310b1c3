// SPDX-License-Identifier: LGPL-2.1-or-later
#include "files/open_song.h"

#include "app/fatal_error.h"
#include "state/program.h"
#include "files/open_dialog.h"
#include "mouse/mouse.h"
#include "playback/transport.h"
#include "ui/draw.h"
#include "ui/font.h"
#include "ui/menus.h"
#include "views/staff_view.h"
#include "views/vu_view.h"
#include "song/loader.h"

namespace vorsel {

std::string shortFileName(const std::string& text) {
  std::string name = text.size() > 12 ? text.substr(text.size() - 12) : text;
  size_t backslash = name.find('\\');
  if (backslash != std::string::npos) name = name.substr(backslash + 1);
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return name;
}

namespace {

// Before the choice: stopped, no current file, rewound.
void beginOpen(Program& p) {
  p.Playing = 0;
  p.CurrentFileName.clear();
  rewindSong(p);
  highlightMenuItem(p, kMenuItemNone);
}

// After it, with the chosen name in CurrentFileName (empty: none): load,
// rewind, redraw. A failed load beeps; in the dialog its picture then stays
// until a key.
int16_t finishOpen(Program& p, bool key_after_failure) {
  int16_t result = 0;
  if (!p.CurrentFileName.empty()) {
    // The blanks that pad the entry are not part of the name: the file
    // services drop them.
    const int16_t loaded = loadSong(p, p.CurrentFileName);
    if (loaded < 1) {
      p.pc.beep();
      p.pc.dos().closeAll();
      if (key_after_failure) waitForKey(p);
    } else {
      p.CurrentFileName = shortFileName(p.CurrentFileName);
      result = loaded;
    }
  }
  rewindSong(p);
  hidePointer(p);
  if (p.ViewMode == kViewStaff)
    drawStaff(p);
  else
    drawVuView(p);
  showPointer(p);
  return result;
}

}  // namespace

// Playback stays stopped from the first step to the last, and the song is
// rewound both before the dialog and after the load.
int16_t openSongCommand(Program& p) {
  beginOpen(p);
  p.CurrentFileName = runOpenDialog(p, "VSL");
  return finishOpen(p, true);
}

void openHandedSong(Program& p, const std::string& dos_path) {
  beginOpen(p);
  // As the dialog leaves it: in the song's directory, the name padded to an
  // entry's 12 characters.
  const size_t backslash = dos_path.find_last_of('\\');
  std::string name = dos_path;
  bool found = true;
  if (backslash != std::string::npos) {
    std::string dir = dos_path.substr(0, backslash);
    if (dir.empty() || dir.back() == ':') dir += '\\';
    found = p.pc.dos().changeDirectory(dir) == dos::kOk;
    name = dos_path.substr(backslash + 1);
  }
  if (name.size() < 12) name.resize(12, ' ');
  // A song whose directory is gone fails as a file that is gone would.
  p.CurrentFileName = found ? name : "";
  if (!found) {
    p.pc.beep();
    p.pc.dos().closeAll();
  }
  showOpenResult(p, finishOpen(p, false));
}

void showOpenResult(Program& p, int16_t result) {
  if (result <= 0) {
    p.CurrentFileName.clear();
    return;
  }
  hidePointer(p);
  fillBox(p, 301, 1, 638, 23, 5);
  drawText(p, "Current File : " + p.CurrentFileName, 302, 10, 1, 1, 15);
  showPointer(p);
}

void runOpenCommand(Program& p) { showOpenResult(p, openSongCommand(p)); }

}  // namespace vorsel
