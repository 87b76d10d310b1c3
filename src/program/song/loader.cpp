// SPDX-License-Identifier: LGPL-2.1-or-later
#include <algorithm>
#include <cmath>
#include <limits>

#include "state/program.h"
#include "fm/fm_chip.h"
#include "song/song.h"
#include "song/loader.h"
#include "song/song_file.h"

namespace vorsel {

void programInstrument(Program& p, int channel, const Instrument& i) {
  const int op = modulatorOffset(channel);
  writeFmRegister(p, int16_t(0x20 + op), i.modulatorCharacter);
  writeFmRegister(p, int16_t(0x23 + op), i.carrierCharacter);
  writeFmRegister(p, int16_t(0x40 + op), i.modulatorLevel);
  writeFmRegister(p, int16_t(0x43 + op), i.carrierLevel);
  writeFmRegister(p, int16_t(0x60 + op), i.modulatorAttackDecay);
  writeFmRegister(p, int16_t(0x63 + op), i.carrierAttackDecay);
  writeFmRegister(p, int16_t(0x80 + op), i.modulatorSustainRelease);
  writeFmRegister(p, int16_t(0x83 + op), i.carrierSustainRelease);
}

namespace {

// Reads the file in the loader's 2000-byte chunks, up to the most the
// format can use: time and memory do not grow with the file. False when it
// cannot be opened or read (a directory, no permission, a missing file).
bool readUsefulPart(Program& p, const std::string& fileName, std::vector<uint8_t>& image) {
  uint16_t handle;
  if (p.pc.dos().open(fileName, handle) != dos::kOk) return false;
  uint32_t length = 0;
  bool ok = p.pc.dos().length(handle, length) == dos::kOk;
  length = std::min(length, kLongestUsefulSongFileBytes);
  image.clear();
  while (ok && image.size() < length) {
    uint32_t want = std::min<uint32_t>(kNoteChunkBytes, length - uint32_t(image.size())), got = 0;
    size_t at = image.size();
    image.resize(at + want);
    ok = p.pc.dos().read(handle, image.data() + at, want, got) == dos::kOk;
    image.resize(at + got);
    if (got == 0) break;  // the file shrank while we read it
  }
  p.pc.dos().close(handle);
  return ok;
}

// version x 100, rounded half to even, kept within the 16-bit result.
int16_t versionResult(float version) {
  float scaled = std::nearbyint(version * 100.0f);
  if (scaled > float(std::numeric_limits<int16_t>::max())) return std::numeric_limits<int16_t>::max();
  if (scaled < float(std::numeric_limits<int16_t>::min())) return std::numeric_limits<int16_t>::min();
  return int16_t(scaled);
}

}  // namespace

// The file is read and checked before anything changes, so a failed load
// leaves the current song, its arrays and the chip as they were.
int16_t loadSong(Program& p, const std::string& fileName) {
  std::vector<uint8_t> image;
  if (!readUsefulPart(p, fileName, image)) return kLoadMissing;
  SongFile file;
  if (int16_t failure = parseSongFile(image, file)) return failure;

  const int C = file.channelCount, N = file.notesPerChannel;
  resetFmChip(p);
  // Channel 10 has no FM channel: its writes would land on channel 7's
  // operators, so it is not programmed.
  for (int c = 1; c <= C && c <= kFmChannels; ++c) programInstrument(p, c, file.instruments[c - 1]);

  Song& song = p.song;
  song.NoteStream.assign(size_t((C + 1) * N) + 1, 0);
  song.channels.assign(size_t(C) + 1, ChannelState{});
  for (int c = 1; c <= C; ++c) {
    ChannelState& ch = song.channels[c];
    ch.enabled = file.enabled[c - 1];
    ch.position = 1;
    ch.octave = 4;
    ch.tempoFactor = 1.0f;
  }
  for (size_t j = 0; j < file.noteBytes.size(); ++j) {
    uint16_t& entry = reinterpret_cast<uint16_t&>(song.NoteStream[1 + j / 2]);
    entry = uint16_t(j % 2 == 0 ? (entry & 0xFF00) | file.noteBytes[j] : (entry & 0x00FF) | file.noteBytes[j] << 8);
  }
  song.header = {file.version, file.channelCount, file.notesPerChannel};
  return versionResult(file.version);
}

}  // namespace vorsel
