#include "files/open_song.h"

#include "app/fatal_error.h"
#include "app/program.h"
#include "files/open_dialog.h"
#include "mouse/mouse.h"
#include "playback/transport.h"
#include "ui/draw.h"
#include "ui/font.h"
#include "ui/menus.h"
#include "views/staff_view.h"
#include "views/vu_view.h"

namespace vorsel {

std::string shortFileName(const std::string& text) {
  std::string name = text.size() > 12 ? text.substr(text.size() - 12) : text;
  size_t backslash = name.find('\\');
  if (backslash != std::string::npos) name = name.substr(backslash + 1);
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return name;
}

// Playback stays stopped from the first step to the last, and the song is
// rewound both before the dialog and after the load.
int16_t openSongCommand(Program& p) {
  p.Playing = 0;
  p.CurrentFileName.clear();
  rewindSong(p);
  highlightMenuItem(p, kMenuItemNone);
  p.CurrentFileName = runOpenDialog(p, "VSL");
  int16_t result = 0;
  if (!p.CurrentFileName.empty()) {
    // The blanks that pad the entry are not part of the name: the file
    // services drop them.
    const int16_t loaded = loadSong(p, p.CurrentFileName);
    if (loaded < 1) {
      // The dialog's picture stays until the key.
      p.pc.beep();
      p.pc.dos().closeAll();
      waitForKey(p);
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
