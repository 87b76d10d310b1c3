// SPDX-License-Identifier: LGPL-2.1-or-later
#include "app/fatal_error.h"

#include <string>

#include "state/program.h"
#include "state/settings.h"

namespace vorsel {

namespace {

// Carries an error number from the place of failure to the end of the program. raiseFatalError
// only throws it; whoever catches it passes the number to fatalErrorScreen, which picks one of
// three messages and ends with the status from fatalExitStatus.
constexpr int kLineWidth = 80;

// Pads or cuts to the full 80 columns, so the background colour covers the whole row. With 27
// leading blanks and a 32-character text, 21 blanks follow.
std::string line(int leading, const std::string& text) {
  std::string s = std::string(size_t(leading), ' ') + text;
  s.resize(kLineWidth, ' ');
  return s;
}

const std::string kBlank(kLineWidth, ' ');

}  // namespace

void raiseFatalError(int16_t number) { throw FatalError{number}; }

// The two hardware errors keep their own numbers, 253 and 254, as the status; others, such as 7 or
// 51, become 1.
int fatalExitStatus(int16_t number) { return number == kErrNoMouse || number == kErrNoCard ? number : 1; }

// A negative result means no key is waiting, so this polls until one arrives and discards it.
void waitForKey(Program& p) {
  while (p.pc.readKey() < 0) {
  }
}

void fatalErrorScreen(Program& p, int16_t number) {
  // The announced status is the same value endProgram gets after the key press.
  p.pc.announceFatalError(fatalExitStatus(number));
  clearScreen(p);
  setTextScreen(p);

  setTextColour(p, 15, 1);
  printLine(p, kBlank);
  printLine(p, line(2, "An error occured which was so severe that this program could not continue to"));
  printLine(p, line(19, "execute occured.  Here's a description :"));
  printLine(p, kBlank);

  setTextColour(p, 14, 1);
  if (number == kErrNoCard) {
    printLine(p, line(5, "A Sound Blaster compatible card was not found anywhere, and we checked"));
    printLine(p, line(0, "everywhere.  (Base ports 210h through 280h)  If you don't like that, then get a"));
    printLine(p, line(27, "sound card that works with this."));
  } else if (number == kErrNoMouse) {
    printLine(p, line(3, "We could not find your mouse, or more appropiately, your mouse driver.  To"));
    printLine(p, line(1, "remedy the situation, either go buy a mouse from your local computer store or"));
    printLine(p, line(0, "install a new mouse driver that works with this.  And, if you doubt the quality"));
    printLine(p, line(2, "of our mouse routines, than you might be right but they have worked on every"));
    printLine(p, line(22, "computer that we have ever tried them on."));
  } else {
    printLine(p, line(1, "This was a very, very unexpected error.  So much, in fact, that we didn't even"));
    printLine(p, line(0, "write up a specialized error message.  Probable causes may be a file name with a"));
    printLine(p, line(26, "comma in it or something."));
  }

  setTextColour(p, 15, 1);
  printLine(p, kBlank);
  printLine(p, line(17, std::string("For technical support, email ") + settings::kSupportEmail));

  setTextColour(p, 7, 0);
  waitForKey(p);
  p.pc.endProgram(fatalExitStatus(number));
}

}  // namespace vorsel
