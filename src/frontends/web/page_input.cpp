#include "frontends/web/page_input.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "frontends/dos_keys.h"
#include "machine/virtual_pc.h"

namespace vorsel {
namespace {

struct NamedKey {
  std::string_view name;
  DosKey key;
};

constexpr NamedKey kNamedKeys[] = {
    {"Enter", DosKey::Enter},   {"Tab", DosKey::Tab},           {"Escape", DosKey::Escape},
    {"Backspace", DosKey::Backspace}, {"ArrowUp", DosKey::Up},  {"ArrowDown", DosKey::Down},
    {"ArrowLeft", DosKey::Left}, {"ArrowRight", DosKey::Right}, {"Home", DosKey::Home},
    {"End", DosKey::End},       {"PageUp", DosKey::PageUp},     {"PageDown", DosKey::PageDown},
    {"Insert", DosKey::Insert}, {"Delete", DosKey::Delete},     {"F1", DosKey::F1},
    {"F2", DosKey::F2},         {"F3", DosKey::F3},             {"F4", DosKey::F4},
    {"F5", DosKey::F5},         {"F6", DosKey::F6},             {"F7", DosKey::F7},
    {"F8", DosKey::F8},         {"F9", DosKey::F9},             {"F10", DosKey::F10},
};

}  // namespace

int dosCodesForDomKey(const char* key, bool ctrl, uint8_t out[2]) {
  const std::string_view name(key);
  for (const NamedKey& named : kNamedKeys)
    if (named.name == name) return dosCodesOf(named.key, out);
  if (ctrl) {
    if (name.size() != 1 || !ctrlCodeOf(name[0])) return 0;
    out[0] = ctrlCodeOf(name[0]);
    return 1;
  }
  // A character is one code point; other names ("Shift", "F12") give none.
  const std::string codes = dosCodesForText(key);
  const bool one_character = !name.empty() && (uint8_t(name[0]) < 0x80 ? name.size() == 1 : name.size() <= 4);
  if (!one_character || codes.size() != 1) return 0;
  out[0] = uint8_t(codes[0]);
  return 1;
}

void PageInput::takeEvents() {
  changed_buttons_ = 0;
  page::InputRecord record;
  while (page::peekInput(record)) {
    if (!apply(record)) break;
    page::popInput();
  }
  const std::string song = page::takeHandedSong();
  if (!song.empty()) pc_.handSong(song);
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
    default:
      return true;
  }
}

}  // namespace vorsel
