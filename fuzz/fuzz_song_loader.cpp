// SPDX-License-Identifier: LGPL-2.1-or-later
// The song loader over any file image: parseSongFile alone, then loadSong
// end to end through the DOS file services, then the scheduler playing what
// was loaded in one of the three tick variants.
//
// Properties: a refused file leaves the current song exactly as it was; an
// accepted one has the shape it promises and survives a round trip through
// buildSongFile; while it plays, no channel's position leaves the stream.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "state/program.h"
#include "fuzz/fuzz_support.h"
#include "playback/scheduler.h"
#include "song/song.h"
#include "ui/screen.h"
#include "views/vu_view.h"
#include "tests/stepped_host.h"
#include "song/loader.h"
#include "song/song_file.h"
#include "views/vu_meters.h"

using namespace vorsel;

namespace {

using testing::SteppedHost;

// No card: the chip writes go to undecoded ports, so nothing is rendered and
// seconds of song cost nothing.
struct FuzzMachine {
  FuzzMachine() : pc(MachineConfig{.card_present = false}, host), p(pc) {
    p.FmBasePort = 0x220;
    setGraphicsScreen(p);
    p.VuMeters.assign(kVuMeterCount + 1, VuMeter{});
    char pattern[] = "/tmp/vorsel-fuzz-song-XXXXXX";
    dir = mkdtemp(pattern);
    // Loaded by a relative name: a walk from the root would list /tmp.
    std::filesystem::current_path(dir);
  }
  ~FuzzMachine() { std::filesystem::remove_all(dir); }
  SteppedHost host{0};  // time moves only where the target sets it
  VirtualPc pc;
  Program p;
  std::string dir, file = "SONG.VSL";
};

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool sameFile(const SongFile& a, const SongFile& b) {
  if (!sameBits(a.version, b.version) || a.channelCount != b.channelCount ||
      a.notesPerChannel != b.notesPerChannel || a.enabled != b.enabled || a.noteBytes != b.noteBytes ||
      a.instruments.size() != b.instruments.size())
    return false;
  return std::memcmp(a.instruments.data(), b.instruments.data(), a.instruments.size() * sizeof(Instrument)) == 0;
}

bool sameSong(const Song& a, const Song& b) {
  return sameBits(a.header.version, b.header.version) && a.header.channelCount == b.header.channelCount &&
         a.header.notesPerChannel == b.header.notesPerChannel && a.NoteStream == b.NoteStream &&
         a.channels == b.channels;
}

void checkParse(const std::vector<uint8_t>& image, SongFile& file, int16_t& result) {
  result = parseSongFile(image, file);
  FUZZ_CHECK(result == 0 || result == kLoadMissing || result == kLoadBadMagic || result == kLoadTooNew ||
                 result == kLoadTruncated || result == kLoadBadShape,
             "a known parse result");
  if (result != 0) return;
  const int C = file.channelCount, N = file.notesPerChannel;
  FUZZ_CHECK(C >= 1 && C <= kMaxSongChannels && N >= 1 && (C + 1) * N <= kMaxNoteStreamEntries, "a legal shape");
  FUZZ_CHECK(int(file.instruments.size()) == C && int(file.enabled.size()) == C, "one instrument and flag a channel");
  FUZZ_CHECK(file.noteBytes.size() <= size_t(2 * (C + 1) * N), "note data within the stream's capacity");
  FUZZ_CHECK(file.noteBytes.size() < image.size(), "the last byte is not stored");
  SongFile again;
  FUZZ_CHECK(parseSongFile(buildSongFile(file), again) == 0 && sameFile(file, again), "build then parse round trip");
}

void play(FuzzMachine& m, int variant, int ticks) {
  Program& p = m.p;
  const int L = p.song.noteStreamLength();
  p.Playing = -1;
  p.ViewMode = variant == 1 ? kViewStaff : kViewVuMeters;
  for (int t = 0; t < ticks; ++t) {
    // From a millisecond to two seconds a tick, so that short notes and
    // long rests both end.
    m.host.offset_us += uint64_t(1000) << (t % 12);
    if (variant == 0)
      soundTick(p);
    else if (variant == 1)
      staffTick(p);
    else {
      vuTick(p);
      updateVuMeters(p);
    }
    for (int c = 1; c <= p.song.channelCount(); ++c) {
      const int position = p.song.channels[size_t(c)].position;
      FUZZ_CHECK(position >= 0 && position <= L, "every position within the stream");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzMachine m;
  const std::vector<uint8_t> image(data, data + size);
  SongFile parsed;
  int16_t parse_result;
  checkParse(image, parsed, parse_result);

  std::ofstream(m.file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), long(size));
  const Song before = m.p.song;
  const int16_t loaded = loadSong(m.p, m.file);
  FUZZ_CHECK(m.pc.hostFiles().openCount() == 0, "the loader closes its file");
  if (parse_result != 0) {
    FUZZ_CHECK(loaded == parse_result, "loadSong gives the parse result");
    FUZZ_CHECK(sameSong(before, m.p.song), "a refused file leaves the song as it was");
    return 0;
  }
  const float scaled = parsed.version * 100.0f;
  if (std::isfinite(scaled) && std::fabs(scaled) < 32000.0f)
    FUZZ_CHECK(loaded == int16_t(std::nearbyint(scaled)), "an accepted file gives its version x 100");
  const Song& song = m.p.song;
  const int C = parsed.channelCount, N = parsed.notesPerChannel;
  FUZZ_CHECK(song.channelCount() == C && song.noteStreamLength() == (C + 1) * N, "the stream has the file's shape");
  FUZZ_CHECK(int(song.channels.size()) == C + 1, "one state a channel");

  // Enough ticks to pass the end of a short stream a few times; drawing
  // dominates the cost.
  const int ticks = std::min(3 * song.noteStreamLength() + 32, 1000);
  play(m, int(size % 3), ticks);
  return 0;
}
