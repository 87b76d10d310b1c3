// SPDX-License-Identifier: LGPL-2.1-or-later
#include "frontends/web/page_input.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "frontends/song_check.h"
#include "frontends/web/dom_keys.h"
#include "machine/virtual_pc.h"

namespace vorsel {

namespace {
constexpr uint8_t kSpaceCode = 0x20;
}  // namespace

void PageInput::takeEvents() {
  changed_buttons_ = 0;
  const uint64_t polls = pc_.mouse().positionPolls();
  calls_without_poll_ = polls == position_polls_ ? calls_without_poll_ + 1 : 0;
  position_polls_ = polls;
  page::InputRecord record;
  while (page::peekInput(record)) {
    if (!apply(record)) break;
    page::popInput();
  }
  const std::string song = page::takeHandedSong();
  if (!song.empty()) {
    // The program beeps at a file it cannot open; this says why.
    const std::string problem = songLoadProblem(song, true);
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
      if (bit != 1 && bit != 2) return true;
      const bool down = record.flags & 4;
      if (down && calls_without_poll_ > kKeysOnlyCalls) {
        pc_.pushKey(kSpaceCode);  // its release finds the button up, as it was
        return true;
      }
      bool& state = bit == 1 ? left_ : right_;
      if (state == down) return true;
      if (changed_buttons_ & bit) return false;
      pc_.mouse().moveTo(record.x, record.y);
      state = down;
      changed_buttons_ |= bit;
      pc_.mouse().setButtons(left_, right_);
      return true;
    }
    case page::InputRecord::Key: {
      char key[sizeof record.key + 1] = {};
      std::memcpy(key, record.key, sizeof record.key);
      uint8_t codes[2];
      const int count = dosCodesForDomKey(key, record.flags & 1, codes);
      for (int i = 0; i < count; ++i) pc_.pushKey(codes[i]);
      return true;
    }
    case page::InputRecord::NextCore: {
      const OplCore next = nextOplCore(pc_.oplCore());
      pc_.switchOplCore(next);
      std::fprintf(stderr, "vorsel: OPL core %s\n", oplCoreName(next));
      return true;
    }
    case page::InputRecord::NextCard: {
      const CardModel next = nextCardModel(pc_.cardModel());
      pc_.switchCardModel(next);
      std::fprintf(stderr, "vorsel: card %s, %s\n", cardSpec(next).name, cardSpec(next).title);
      return true;
    }
    default:
      return true;
  }
}

}  // namespace vorsel
