// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// Scripted input and captures for the headless runner, one event a line:
//   <time> mouse <x> <y> [left] [right]
//   <time> key <name>          Esc Enter Tab Up Down Left Right Backspace Space,
//                              or a single character
//   <time> type <text>         the characters of the rest of the line
//   <time> screenshot <file.png>
//   <time> textdump <file.txt>
//   <time> opl <core>          nuked, ym3812 or dosbox from then on, without a gap
//   <time> card <model>        sb2, sbpro or sb16 from then on, without a gap
//   <time> quit
// '#' starts a comment; blank lines are ignored. Events take effect at the
// first poll at or after their time, events of equal time in file order.
#include <cstdint>
#include <string>
#include <vector>

#include "machine/audio_sink.h"

namespace vorsel {

struct ScriptEvent {
  enum class Kind { Mouse, Keys, Screenshot, TextDump, Opl, Card, Quit };
  uint64_t time_us = 0;
  Kind kind = Kind::Quit;
  int x = 0, y = 0;
  bool left = false, right = false;
  std::vector<uint8_t> keys;  // DOS key codes, extended keys as 0 then the scan character
  std::string path;
  OplCore core = OplCore::Nuked;
  CardModel card = kDefaultCard;
};

// False with a message naming the line when a line is malformed. Events come
// back sorted by time, equal times in file order.
bool parseScript(const std::string& text, std::vector<ScriptEvent>& events, std::string& error);

}  // namespace vorsel
