// SPDX-License-Identifier: LGPL-2.1-or-later
#include "captures/midi_capture.h"

#include <algorithm>
#include <cmath>

#include "captures/output_file.h"
#include "machine/opl_registers.h"

namespace vorsel {

namespace {

// Collects FM register writes as notes while the run goes on, then turns them into one MIDI track.
// onCardEvent() opens and closes entries in notes_, with sounding_ linking a channel to its open
// note. write() ends what still sounds, so it comes after the last event; it sorts ons and offs by
// tick, encodes them with delta times and commits the bytes through OutputFile.
constexpr uint8_t kVelocity = 100;

// Seven bits a byte, gathered lowest first and emitted highest first, the top bit set on every
// byte but the last: 500 gives 0x83 0x74. Four groups hold 28 bits, hence the 0x0FFFFFFF limit on
// deltas in write().
void putQuantity(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t groups[4];
  int n = 0;
  do groups[n++] = uint8_t(v & 0x7F), v >>= 7;
  while (v != 0 && n < 4);
  while (n-- > 0) out.push_back(uint8_t(groups[n] | (n > 0 ? 0x80 : 0)));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

uint64_t tickOf(uint64_t us) { return (us + 500) / 1000; }

}  // namespace

// F-number 580 in block 4 is about 440 Hz, key 69. Zero returns early because its logarithm is not
// finite.
int midiKeyOf(int f_number, int block) {
  if (f_number <= 0) return 0;
  // The chip's note frequency: F-number × 49716 Hz / 2^(20 - block).
  const double hz = f_number * 49716.0 / double(1 << (20 - block));
  return std::clamp(int(std::lround(69.0 + 12.0 * std::log2(hz / 440.0))), 0, 127);
}

void MidiCapture::onCardEvent(const CardEvent& e) {
  if (e.device != CardDevice::Fm) return;
  // Starts no note by itself: the low byte waits here for the key-on register's write, which
  // carries the remaining pitch bits.
  if (opl::isFrequencyRegister(e.reg)) low_[e.reg - opl::kFrequencyRegister] = e.value;
  if (!opl::isKeyOnRegister(e.reg)) return;
  const int q = e.reg - opl::kKeyOnRegister;
  const bool on = opl::keyOn(e.value);
  const int key = midiKeyOf(opl::fNumber(e.value, low_[q]), opl::block(e.value));
  // A key-on rewritten at the same pitch goes on sounding, as on the chip.
  if (on && sounding_[q] >= 0 && notes_[size_t(sounding_[q])].key == key) return;
  // Reached by a key-off and also by a key-on at another pitch, which ends the old note and starts
  // the next at the same time.
  if (sounding_[q] >= 0) notes_[size_t(sounding_[q])].off_us = e.time_us;
  sounding_[q] = -1;
  if (!on) return;
  sounding_[q] = int(notes_.size());
  notes_.push_back({q, key, e.time_us, e.time_us});
}

bool MidiCapture::write(const std::string& path, uint64_t end_us, const std::string& track_name, std::string& error) {
  for (int& s : sounding_) {
    // Keeps a note from ending before it began when end_us is earlier than its key-on.
    if (s >= 0) notes_[size_t(s)].off_us = std::max(notes_[size_t(s)].on_us, end_us);
    s = -1;
  }
  // (tick, 0 for an off or 1 for an on, the message): offs first at a tick,
  // and every note at least a tick long so its off follows its on.
  struct Message {
    uint64_t tick;
    int order;
    uint8_t status, key, velocity;
  };
  std::vector<Message> messages;
  for (const Note& n : notes_) {
    const uint64_t on = tickOf(n.on_us), off = std::max(on + 1, tickOf(n.off_us));
    messages.push_back({on, 1, uint8_t(0x90 | n.channel), uint8_t(n.key), kVelocity});
    messages.push_back({off, 0, uint8_t(0x80 | n.channel), uint8_t(n.key), 64});
  }
  // With offs first, a key struck again at the tick where it ended is not silenced by the earlier
  // note's off.
  std::stable_sort(messages.begin(), messages.end(),
                   [](const Message& a, const Message& b) { return a.tick != b.tick ? a.tick < b.tick : a.order < b.order; });

  std::vector<uint8_t> track = {0x00, 0xFF, 0x03};
  putQuantity(track, uint32_t(track_name.size()));
  track.insert(track.end(), track_name.begin(), track_name.end());
  track.insert(track.end(), {0x00, 0xFF, 0x51, 0x03, uint8_t(kTempoUsPerQuarter >> 16), uint8_t(kTempoUsPerQuarter >> 8),
                             uint8_t(kTempoUsPerQuarter)});
  uint64_t tick = 0;
  for (const Message& m : messages) {
    putQuantity(track, uint32_t(std::min<uint64_t>(m.tick - tick, 0x0FFFFFFF)));
    tick = m.tick;
    track.insert(track.end(), {m.status, m.key, m.velocity});
  }
  // The end-of-track event waits until end_us, so closing silence is kept; the max stops the
  // unsigned subtraction from wrapping.
  putQuantity(track, uint32_t(std::min<uint64_t>(std::max(tick, tickOf(end_us)) - tick, 0x0FFFFFFF)));
  track.insert(track.end(), {0xFF, 0x2F, 0x00});

  std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, kTicksPerQuarter >> 8, kTicksPerQuarter & 0xFF,
                               'M', 'T', 'r', 'k'};
  put32(file, uint32_t(track.size()));
  file.insert(file.end(), track.begin(), track.end());
  OutputFile out;
  if (!out.create(path, error)) return false;
  out.write(file.data(), file.size());
  return out.commit(error);
}

}  // namespace vorsel
