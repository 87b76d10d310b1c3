// SPDX-License-Identifier: LGPL-2.1-or-later
#include <cmath>
#include <cstring>

#include "song/song.h"
#include "song/song_file.h"

namespace vorsel {

namespace {

// Turns the bytes of a song file into a SongFile and back. parseSongFile walks the image once with
// a Reader, whose position only moves forward, and asks has() before each group of fields because
// the reads themselves check nothing. Results collect in a local SongFile that is handed over
// after the last check, so a failure code leaves the caller's object untouched. buildSongFile
// writes the fields in the same order and ends with the spare byte that the parser leaves out.
class Reader {
 public:
  explicit Reader(const std::vector<uint8_t>& image) : image_(image) {}
  // at_ must not pass the image's size, or the unsigned subtraction wraps and the request seems to
  // fit.
  bool has(size_t bytes) const { return image_.size() - at_ >= bytes; }
  int16_t int16() {
    int16_t v = int16_t(image_[at_] | image_[at_ + 1] << 8);
    at_ += 2;
    return v;
  }
  float float32() {
    uint32_t bits = uint32_t(image_[at_]) | uint32_t(image_[at_ + 1]) << 8 |
                    uint32_t(image_[at_ + 2]) << 16 | uint32_t(image_[at_ + 3]) << 24;
    at_ += 4;
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  size_t at() const { return at_; }
  void skip(size_t bytes) { at_ += bytes; }

 private:
  const std::vector<uint8_t>& image_;
  size_t at_ = 0;
};

void putInt16(std::vector<uint8_t>& out, int16_t v) {
  out.push_back(uint8_t(v & 0xFF));
  out.push_back(uint8_t((uint16_t(v) >> 8) & 0xFF));
}

}  // namespace

int16_t parseSongFile(const std::vector<uint8_t>& image, SongFile& file) {
  if (image.size() < 2) return kLoadMissing;
  Reader in(image);
  // A file shorter than the magic is compared as far as it goes: "Vor" ends up truncated, "Vox" is
  // bad magic.
  size_t magic_present = std::min<size_t>(image.size(), kSongMagicBytes);
  if (std::memcmp(image.data(), kSongMagic, magic_present) != 0) return kLoadBadMagic;
  if (!in.has(kSongMagicBytes + 4)) return kLoadTruncated;
  in.skip(kSongMagicBytes);

  SongFile parsed;
  parsed.version = in.float32();
  // A version that is not a finite number is no version at all; the
  // original's rounding of it to the 16-bit result overflowed.
  if (parsed.version > kMaxSongVersion || !std::isfinite(parsed.version)) return kLoadTooNew;

  if (!in.has(2)) return kLoadTruncated;
  parsed.channelCount = in.int16();
  const int C = parsed.channelCount;
  if (C < 1 || C > kMaxSongChannels) return kLoadBadShape;

  if (!in.has(size_t(kInstrumentBytes) * C)) return kLoadTruncated;
  for (int c = 0; c < C; ++c) {
    Instrument i;
    i.carrierCharacter = in.int16();
    i.carrierLevel = in.int16();
    i.carrierAttackDecay = in.int16();
    i.carrierSustainRelease = in.int16();
    i.modulatorCharacter = in.int16();
    i.modulatorLevel = in.int16();
    i.modulatorAttackDecay = in.int16();
    i.modulatorSustainRelease = in.int16();
    parsed.instruments.push_back(i);
  }

  if (!in.has(2)) return kLoadTruncated;
  parsed.notesPerChannel = in.int16();
  const int N = parsed.notesPerChannel;
  // The product is computed as int and cannot overflow, with C at most 10. For C = 9 the largest N
  // is 3276, which makes 32760 entries.
  if (N < 1 || (C + 1) * N > kMaxNoteStreamEntries) return kLoadBadShape;

  if (!in.has(size_t(2) * C)) return kLoadTruncated;
  for (int c = 0; c < C; ++c) parsed.enabled.push_back(in.int16());

  // Everything after the enabled flags except the file's last byte; bytes
  // beyond the stream's capacity are ignored.
  size_t remaining = image.size() - in.at();
  size_t stored = remaining > 0 ? remaining - 1 : 0;
  // With C = 2 and N = 4 at most 24 bytes are kept; a file with only 11 left keeps 10 and is still
  // accepted.
  stored = std::min(stored, size_t(2) * size_t((C + 1) * N));
  parsed.noteBytes.assign(image.begin() + long(in.at()), image.begin() + long(in.at() + stored));

  file = std::move(parsed);
  return 0;
}

std::vector<uint8_t> buildSongFile(const SongFile& file) {
  std::vector<uint8_t> out(kSongMagic, kSongMagic + kSongMagicBytes);
  uint32_t bits;
  std::memcpy(&bits, &file.version, sizeof bits);
  for (int shift = 0; shift < 32; shift += 8) out.push_back(uint8_t(bits >> shift));
  putInt16(out, file.channelCount);
  // The loops follow the vectors, not channelCount, so instruments and enabled must each hold that
  // many elements for the layout to parse back.
  for (const Instrument& i : file.instruments) {
    for (int16_t v : {i.carrierCharacter, i.carrierLevel, i.carrierAttackDecay, i.carrierSustainRelease,
                      i.modulatorCharacter, i.modulatorLevel, i.modulatorAttackDecay,
                      i.modulatorSustainRelease})
      putInt16(out, v);
  }
  putInt16(out, file.notesPerChannel);
  for (int16_t e : file.enabled) putInt16(out, e);
  out.insert(out.end(), file.noteBytes.begin(), file.noteBytes.end());
  out.push_back(0);  // never read
  return out;
}

}  // namespace vorsel
