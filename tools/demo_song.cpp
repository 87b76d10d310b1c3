#include "tools/demo_song.h"

#include <string>

#include "song/song.h"

namespace vorsel {

namespace {

// One channel's entries, written with notes like "E4", "F#3", rests "r" and
// lengths in hundredths of a second.
class Voice {
 public:
  explicit Voice(int16_t length_cs) { length(length_cs); }

  void length(int16_t cs) { push(kCodeLength, cs); }
  void rest(int16_t cs) { push(kCodeRest, cs); }
  void feedback(int16_t value) { push(kCodeFeedback, int16_t(value + kOperandBias)); }
  void endOfSong() { entries_.push_back(kCodeEndOfSong); }

  // Notes in scientific pitch: within the chip's block b the notes run from
  // C# of octave b up to C of octave b + 1, so a C is played one block lower.
  void notes(const std::string& text) {
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find(' ', at);
      if (end == std::string::npos) end = text.size();
      std::string word = text.substr(at, end - at);
      at = end + 1;
      if (word.empty()) continue;
      if (word == "r") {
        rest(length_cs_);
        continue;
      }
      int16_t code = int16_t(word[0]);
      bool sharp = word[1] == '#';
      int octave = word[sharp ? 2 : 1] - '0';
      if (sharp) code = int16_t(code - 50);
      int block = word[0] == 'C' && !sharp ? octave - 1 : octave;
      if (block != block_) push(kCodeOctave, int16_t(block_ = block));
      entries_.push_back(code);
    }
  }
  const std::vector<int16_t>& entries() const { return entries_; }

 private:
  void push(int16_t code, int16_t operand) {
    entries_.push_back(code);
    entries_.push_back(operand);
    if (code == kCodeLength) length_cs_ = operand;
  }
  std::vector<int16_t> entries_;
  int block_ = -1;
  int16_t length_cs_ = 0;
};

}  // namespace

std::vector<uint8_t> demoSongImage() {
  // A short round on the "Ode to Joy": melody, bass and a soft answer.
  Voice lead(30), bass(60), answer(30);
  lead.feedback(6);
  const char* phrase_a = "E4 E4 F4 G4 G4 F4 E4 D4 C4 C4 D4 E4";
  lead.notes(phrase_a);
  lead.length(45), lead.notes("E4"), lead.length(15), lead.notes("D4"), lead.length(60), lead.notes("D4");
  lead.length(30), lead.notes(phrase_a);
  lead.length(45), lead.notes("D4"), lead.length(15), lead.notes("C4"), lead.length(60), lead.notes("C4");
  lead.length(30);
  lead.endOfSong();

  for (int round = 0; round < 2; ++round) {
    bass.notes("C3 G2 C3 G2 C3 G2");
    bass.notes(round == 0 ? "D3 G2" : "G2 C3");
  }

  answer.rest(480);
  answer.notes("G4 G4 A4 B4 B4 A4 G4 F#4 E4 E4 F#4 G4");
  answer.length(45), answer.notes("G4"), answer.length(15), answer.notes("F#4"), answer.length(60),
      answer.notes("F#4");

  const std::vector<const Voice*> voices = {&lead, &bass, &answer};
  SongFile song;
  song.version = 1.11f;
  song.channelCount = int16_t(voices.size());
  song.instruments = {
      // carrier: character, level, attack/decay, sustain/release; then the modulator's
      {0x21, 0x00, 0xF3, 0x25, 0x21, 0x1C, 0xF4, 0x24},  // reedy lead
      {0x01, 0x00, 0xF4, 0x36, 0x01, 0x12, 0xF5, 0x37},  // round bass
      {0x01, 0x08, 0xA3, 0x26, 0x02, 0x28, 0xA4, 0x26},  // soft bell-like answer
  };
  size_t rows = 0;
  for (const Voice* v : voices) rows = std::max(rows, v->entries().size());
  song.notesPerChannel = int16_t(rows);
  song.enabled.assign(voices.size(), 1);
  for (size_t k = 0; k < rows; ++k)
    for (const Voice* v : voices) {
      int16_t e = k < v->entries().size() ? v->entries()[k] : 0;
      song.noteBytes.push_back(uint8_t(e & 0xFF));
      song.noteBytes.push_back(uint8_t(uint16_t(e) >> 8));
    }
  return buildSongFile(song);
}

}  // namespace vorsel
