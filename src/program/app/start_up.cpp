// SPDX-License-Identifier: LGPL-2.1-or-later
#include <exception>
#include <new>

#include "app/fatal_error.h"
#include "state/program.h"
#include "fm/fm_chip.h"
#include "ui/font.h"
#include "song/loader.h"
#include "app/start_up.h"
#include "app/main_loop.h"

namespace vorsel {

namespace {

// Leading blanks dropped, a to z upper-cased, trailing blanks kept.
std::string commandTailName(const std::string& tail) {
  size_t start = tail.find_first_not_of(' ');
  if (start == std::string::npos) return "";
  std::string name = tail.substr(start);
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return name;
}

// Upper-case hexadecimal without leading zeros.
std::string hexDigits(unsigned value) {
  std::string digits;
  do {
    digits.insert(digits.begin(), "0123456789ABCDEF"[value % 16]);
    value /= 16;
  } while (value != 0);
  return digits;
}

void allocateArrays(Program& p) {
  p.song = Song{};
  p.screen.ScreenSave.assign(kScreenSaveWords, 0);
  p.screen.GlyphTable.assign(kGlyphTableBytes, 0);
  p.VuMeters.assign(kVuMeterCount + 1, VuMeter{});
  p.FileList.assign(kMaxFiles + 1, std::string(12, ' '));
  p.DirList.assign(kMaxDirectories + 1, std::string(12, ' '));
}

}  // namespace

void startUp(Program& p) {
  allocateArrays(p);
  p.MouseRoutine.fill(' ');
  p.FmVolume = 10;
  p.ViewMode = kViewStaff;
  p.ScrollX = 50.0f;
  fillMouseRoutine(p);

  // The mouse is tested before the card, so a machine lacking both reports
  // the mouse.
  if (resetMouse(p) != -1) raiseFatalError(kErrNoMouse);
  setMouseLimits(p, 0, 0, 630, 478);

  bool found = false;
  for (uint16_t base = kFirstCardBase; base <= kLastCardBase && !found; base += kCardBaseStep) {
    p.FmBasePort = base;
    found = detectFmChip(p) == 1;
  }
  if (!found) raiseFatalError(kErrNoCard);
  printLine(p, "SB found at 0x" + hexDigits(p.FmBasePort));

  resetFmChip(p);
  decodeFont(p);
  clearScreen(p);

  std::string name = commandTailName(p.pc.commandTail());
  if (!name.empty()) {
    p.CurrentFileName = name;
    loadSong(p, p.CurrentFileName);
    p.ViewMode = kViewVuMeters;
    p.Playing = -1;
  }
}

namespace {

// The trap: what a failure from start-up on comes to.
template <typename Step>
std::optional<int16_t> trapped(Step step) {
  try {
    step();
  } catch (const FatalError& error) {
    return error.number;
  } catch (const std::bad_alloc&) {
    return kErrOutOfMemory;
  } catch (const std::exception&) {
    return kErrInternal;
  }
  return std::nullopt;
}

}  // namespace

void runProgram(Program& p) {
  clearScreen(p);
  setGraphicsScreen(p);
  // Every failure from here on ends in the fatal-error screen (runMainLoop
  // never returns).
  const std::optional<int16_t> number = trapped([&p] {
    startUp(p);
    runMainLoop(p);
  });
  fatalErrorScreen(p, *number);
}

std::optional<int16_t> beginProgram(Program& p) {
  clearScreen(p);
  setGraphicsScreen(p);
  return trapped([&p] {
    startUp(p);
    buildScreen(p);
  });
}

std::optional<int16_t> runProgramPass(Program& p) {
  return trapped([&p] {
    if (runMainLoopPass(p)) buildScreen(p);
  });
}

}  // namespace vorsel
