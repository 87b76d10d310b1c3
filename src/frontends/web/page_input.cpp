// SPDX-License-Identifier: LGPL-2.1-or-later
#include "frontends/web/page_input.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "frontends/machine_switch.h"
#include "frontends/song_check.h"
#include "frontends/web/dom_keys.h"
#include "machine/virtual_pc.h"

namespace vorsel {

namespace {
constexpr uint8_t kSpaceCode = 0x20;
}  // namespace

PageInput::PageInput(VirtualPc& pc) : pc_(pc), buttons_(pc.mouse()) {}

void PageInput::takeEvents(uint64_t now_us) {
  now_us_ = now_us;
  const uint64_t polls = pc_.mouse().positionPolls();
  // Any poll since the last call resets the count. With calls 1 ms apart, a press becomes a key
  // from the 21st call without a poll, after roughly 20 ms.
  calls_without_poll_ = polls == position_polls_ ? calls_without_poll_ + 1 : 0;
  position_polls_ = polls;
  page::InputRecord record;
  while (page::peekInput(record)) {
    // A refused record stays at the head of the queue and is tried again at the next call. Going
    // on past it would let later moves and keys overtake the button change.
    if (!apply(record)) break;
    page::popInput();
  }
  // Taken even when a button change is still waiting in the queue.
  const std::string song = page::takeHandedSong();
  if (!song.empty()) {
    // The program beeps at a file it cannot open; this says why.
    const std::string problem = songLoadProblem(song, true);
    // The message does not stop the hand-over: the program gets the song either way and reacts in
    // its own manner.
    if (!problem.empty()) std::fprintf(stderr, "vorsel: cannot open %s: %s\n", song.c_str(), problem.c_str());
    pc_.handSong(song);
  }
}

bool PageInput::apply(const page::InputRecord& record) {
  switch (record.kind) {
    case page::InputRecord::Move:
      pc_.mouse().moveTo(record.x, record.y);
      return true;
    case page::InputRecord::Button: {
      const unsigned bit = unsigned(record.flags) & 3;
      // Only a single button is valid: flags with neither bit or with both are dropped as handled.
      if (bit != 1 && bit != 2) return true;
      const bool down = record.flags & 4;
      // Only the press turns into Space. The release goes on to change() below, where no press was
      // recorded for it.
      if (down && calls_without_poll_ > kKeysOnlyCalls) {
        pc_.pushKey(kSpaceCode);  // its release finds the button up, as it was
        return true;
      }
      return buttons_.change(bit == 1 ? MouseButtons::Left : MouseButtons::Right, down, record.x, record.y, now_us_);
    }
    case page::InputRecord::Key: {
      // One byte longer than the record's field and zeroed, so a name that fills all 16 bytes
      // still ends in NUL.
      char key[sizeof record.key + 1] = {};
      std::memcpy(key, record.key, sizeof record.key);
      uint8_t codes[2];
      const int count = dosCodesForDomKey(key, record.flags & 1, codes);
      // One key can give up to two codes, pushed in order, or none when it has no DOS equivalent.
      for (int i = 0; i < count; ++i) pc_.pushKey(codes[i]);
      return true;
    }
    case page::InputRecord::NextCore:
      switchMachine(pc_, MachineSwitch::NextOplCore);
      return true;
    case page::InputRecord::NextCard:
      switchMachine(pc_, MachineSwitch::NextCardModel);
      return true;
    default:
      // An unknown kind must count as handled, since returning false would leave it at the head
      // and block all input behind it.
      return true;
  }
}

}  // namespace vorsel
