// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// What a frontend provides to the virtual PC: the passage of time and the
// end of each pass. Every input poll of the program (a mouse position poll or
// a key read) ends one pass of whatever loop is running.
#include <cstdint>

namespace vorsel {

class Host {
 public:
  virtual ~Host() = default;
  // Our responsibility is to pace the program: the headless runner advances
  // virtual time and applies scripted input; the window paces to the pass
  // rate, pumps events and presents frames. Either may end the run by
  // calling VirtualPc::endProgram.
  virtual void endPass() = 0;
  // Machine time in microseconds since the machine started: virtual time
  // headless, real time in the window.
  virtual uint64_t now_us() = 0;
  // Between these two, a real process (the command interpreter) runs: our
  // responsibility is to let machine time follow real time, so that its
  // output and the user's keys meet at a human pace. Never nested.
  virtual void beginRealTime() {}
  virtual void endRealTime() {}
  // The song has come to its end and every channel starts again. Only a
  // notice: a frontend may count loops (the headless runner can end a render
  // there); the program goes on either way.
  virtual void songRestarted() {}
};

}  // namespace vorsel
