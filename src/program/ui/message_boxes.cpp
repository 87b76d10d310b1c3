// SPDX-License-Identifier: LGPL-2.1-or-later
// The three framed boxes save the area under them, wait for a key and put it
// back; the Help page writes over the view area and leaves the rebuild to the
// main loop.
#include "ui/message_boxes.h"

#include <string>

#include "state/program.h"
#include "state/settings.h"
#include "playback/scheduler.h"
#include "ui/draw.h"
#include "ui/font.h"
#include "ui/menus.h"
#include "ui/number_text.h"
#include "ui/screen_save.h"

namespace vorsel {

namespace {

// The framed boxes share their left, top and right edges and differ only in the bottom, so
// closeBox can restore each of them from the same corner. ScreenSave has room for 19999 x 4 =
// 79996 pixels, which at 401 a row is 199 rows. With a bottom greater than 363 the last rows would
// be left out of the save and not put back.
constexpr int16_t kBoxLeft = 120, kBoxTop = 165, kBoxRight = 520;
constexpr int16_t kAboutBottom = 335, kInfoBottom = 315, kSupportBottom = 315;
// None of these is among entries 1 to 4, so resetting the menu items' palette cannot change the
// colours of a box on the screen.
constexpr int16_t kWhite = 15, kYellow = 14, kGold = 12, kInterior = 5;
constexpr const char* kHitAnyKey = "Hit any key to clear this box.";

// Overwrites the single save buffer, which is free by then because trackMenus closes its menu
// before it carries out the item. The pointer stays hidden until the caller shows it again after
// closeBox.
void openBox(Program& p, int16_t bottom) {
  hidePointer(p);
  saveBlock(p, kBoxLeft, kBoxTop, kBoxRight, bottom);
  drawBoxOutline(p, kBoxLeft, kBoxTop, kBoxRight, bottom, kWhite);
  fillBox(p, kBoxLeft + 1, kBoxTop + 1, kBoxRight - 1, bottom - 1, kInterior);
}

void closeBox(Program& p) {
  waitAnyKey(p);
  restoreBlock(p, kBoxLeft, kBoxTop);
}

struct HelpLine {
  int16_t row;
  const char* text;
};

// Stored exactly as the program shows them, "THe" and the double blanks and
// the trailing blank of row 19 included.
constexpr HelpLine kHelpPage[] = {
    {3, "THe Zenthari Vorsel Player v2.0 Help"},
    {5, "This will provide you with the basic directions.  For more help,"},
    {6, "read the VSLPLR.TXT file that came with this, and if all else fails email us."},
    {8, "THE PULL MENUS"},
    {10, "The pull down menus allow you to do various things quickly and easily.  To"},
    {11, "open a .VSL file, select File...Open and select a file.  For a DOS"},
    {12, "Shell, select File...DOS Shell.  For the file attributes (after you have opened"},
    {13, "a VSL file) click File...Info.  To exit, click File....Exit."},
    {15, "THE PLAY-BOX"},
    {17, "Once you've opened a file, it will *not* automatically play.  You need to click"},
    {18, "on the play icon that is located on the bottom of your screen right now.  There"},
    {19, "are currently 3 other functions there : Stop (reset the song), and Increase or "},
    {20, "Decrease the playing speed of the song."},
    {22, "THE OTHER FEATURES"},
    {24, "There are currently two different graphical interfaces for playing a VSL file."},
    {25, "The default is displaying the notes on a staff, and the other is real-time VU"},
    {26, "meters.  The VU meters give you an option of muting or soloing the channels."},
    {27, "You can change the interface with the Display... pull down menu."},
};

}  // namespace

// A negative result from readKey keeps the loop going; 0 or more ends it, so the NUL of a two-byte
// key counts as a key too. The tick stands before that test, so the pass that reads the key still
// ticks once while a song plays.
void waitAnyKey(Program& p) {
  for (;;) {
    int key = p.pc.readKey();
    // A two-byte key (NUL, then its scan code) is consumed whole.
    if (key == 0) p.pc.readKey();
    if (p.Playing == -1) soundTick(p);
    if (key >= 0) return;
  }
}

void showAboutBox(Program& p) {
  openBox(p, kAboutBottom);
  drawText(p, "The Zenthari Vorsel Player v2.0", 172, 168, 1, 3, kWhite);
  drawText(p, settings::kMakersCredit1, 132, 200, 1, 2, kYellow);
  drawText(p, settings::kMakersCredit2, 264, 222, 1, 2, kYellow);
  drawText(p, "Read the support section for more info,", 142, 250, 1, 1, kWhite);
  drawText(p, "including where to get the newest and best", 122, 260, 1, 1, kWhite);
  drawText(p, ".VSL songs.", 250, 270, 1, 1, kWhite);
  drawText(p, settings::kAcknowledgement1, 132, 285, 1, 1, kGold);
  drawText(p, settings::kAcknowledgement2, 230, 295, 1, 1, kGold);
  drawText(p, kHitAnyKey, 182, 314, 1, 2, kWhite);
  closeBox(p);
  showPointer(p);
  // trackMenus starts without clearing menuSelection, and choosing About leaves it at 3. If it
  // stayed so, pressing on FILE and releasing on the title would carry out FILE's third item,
  // Info. Resetting it here does not disturb the trackMenus call still running, which has already
  // picked its row.
  highlightMenuItem(p, kMenuItemNone);
}

void showSupportBox(Program& p) {
  using namespace settings;
  openBox(p, kSupportBottom);
  drawText(p, "The Zenthari Vorsel Player v2.0 Support", 142, 168, 1, 3, kWhite);
  drawText(p, std::string(kEmailLabel) + kSupportEmail, kEmailLineX, 215, 1, 2, kYellow);
  drawText(p, std::string(kWebLabel) + kWebAddress, kWebLineX, 235, 1, 2, kYellow);
  drawText(p, std::string(kFileServerLabel) + kFileServerAddress, kFileServerLineX, 255, 1, 2, kYellow);
  drawText(p, kHitAnyKey, 182, 294, 1, 2, kWhite);
  closeBox(p);
  highlightMenuItem(p, kMenuItemNone);
  showPointer(p);
}

void showInfoBox(Program& p) {
  openBox(p, kInfoBottom);
  const std::string name = p.CurrentFileName.empty() ? "No selected file" : p.CurrentFileName;
  // Not shortened: a long name starts further left, off the screen if need be.
  const int16_t nameX = int16_t(244 - 4 * int(name.size()));
  const SongHeader& header = p.song.header;
  drawText(p, "File Name : " + name, nameX, 168, 1, 2, kWhite);
  drawText(p, "File Version  : " + numberText(header.version), 212, 220, 1, 1, kWhite);
  drawText(p, "Channels      : " + numberText(header.channelCount), 212, 230, 1, 1, kWhite);
  drawText(p, "Notes/Channel : " + numberText(header.notesPerChannel), 212, 240, 1, 1, kWhite);
  drawText(p, kHitAnyKey, 182, 294, 1, 2, kWhite);
  closeBox(p);
  showPointer(p);
  highlightMenuItem(p, kMenuItemNone);
}

// Nothing is saved first: the area is 640 x 419 = 268160 pixels, over three times what ScreenSave
// holds. The item's rebuildsWholeScreen flag in kMenus must therefore stay true, as it is what
// tells the main loop to draw the screen again.
void showHelpBox(Program& p) {
  hidePointer(p);
  fillBox(p, 0, 26, 639, 444, 0);
  setTextColour(p, kWhite);
  for (const HelpLine& line : kHelpPage) printCentred(p, line.row, line.text);
  // The pointer shows while the page waits.
  showPointer(p);
  waitAnyKey(p);
}

}  // namespace vorsel
