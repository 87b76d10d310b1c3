// SPDX-License-Identifier: LGPL-2.1-or-later
// The VGM, DRO and stems writers over any register stream: the card events
// a run could give them (FM and mixer writes, beeps and core switches at any
// times, in time order, up to the run's end).
//
// Properties: each file is whole and says so (the VGM's end-of-file offset
// and sample total, the DRO's pair count and length, each stem's WAV sizes);
// played back, the VGM and the DRO hold exactly the FM writes of the stream
// at their own clocks; every stem lasts the run; the directory holds the
// files and nothing else (no file left half-written beside them).
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "captures/dro_writer.h"
#include "captures/stems.h"
#include "captures/vgm_writer.h"
#include "fuzz/fuzz_support.h"
#include "machine/time_base.h"

using namespace vorsel;
namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

// In memory where there is such a file system (every output is synced),
// and removed when the fuzzer exits.
struct WorkDirectory {
  WorkDirectory() {
    std::string pattern = fs::is_directory("/dev/shm") ? "/dev/shm/vorsel-fuzz-exports-XXXXXX"
                                                       : "/tmp/vorsel-fuzz-exports-XXXXXX";
    path = mkdtemp(pattern.data());
  }
  ~WorkDirectory() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  fs::path path;
};

const fs::path& workDirectory() {
  static const WorkDirectory dir;
  return dir.path;
}

struct Write {
  uint64_t at;  // samples for the VGM, milliseconds for the DRO
  uint8_t reg, value;
  bool operator==(const Write&) const = default;
};

// The VGM's commands played back: its FM writes at their samples, each in
// the command of the chip it names.
std::vector<Write> playVgm(const std::vector<uint8_t>& b, OplChip chip, uint64_t& samples) {
  FUZZ_CHECK(b.size() >= VgmWriter::kHeaderBytes + 1 && std::string(b.begin(), b.begin() + 4) == "Vgm ", "a VGM");
  FUZZ_CHECK(le32(b, 0x04) == b.size() - 4, "the VGM's end-of-file offset");
  const size_t gd3 = 0x14 + le32(b, 0x14);
  FUZZ_CHECK(gd3 + 12 <= b.size() && std::string(b.begin() + long(gd3), b.begin() + long(gd3) + 4) == "Gd3 ",
             "the GD3 tag where the header says");
  std::vector<Write> writes;
  samples = 0;
  size_t at = 0x34 + le32(b, 0x34);
  for (bool ended = false; !ended;) {
    FUZZ_CHECK(at < gd3, "the commands end before the tag");
    const uint8_t command = b[at];
    if (command == (chip == OplChip::Ymf262 ? 0x5E : 0x5A)) {
      writes.push_back({samples, b[at + 1], b[at + 2]});
      at += 3;
    } else if (command == 0x61) {
      samples += b[at + 1] | b[at + 2] << 8;
      at += 3;
    } else if (command == 0x62 || command == 0x63) {
      samples += command == 0x62 ? 735 : 882;
      ++at;
    } else if (command >= 0x70 && command <= 0x7F) {
      samples += command - 0x70 + 1;
      ++at;
    } else {
      FUZZ_CHECK(command == 0x66, "only the commands the writer makes");
      ended = true;
      ++at;
    }
  }
  FUZZ_CHECK(at == gd3, "the tag follows the end command");
  FUZZ_CHECK(le32(b, 0x18) == samples, "the header's sample total is the waits' sum");
  return writes;
}

// The DRO's pairs played back: its FM writes at their milliseconds.
std::vector<Write> playDro(const std::vector<uint8_t>& b, uint64_t& ms) {
  const size_t data = DroWriter::kFixedHeaderBytes + DroWriter::kCodemapLength;
  FUZZ_CHECK(b.size() >= data && std::string(b.begin(), b.begin() + 8) == "DBRAWOPL", "a DRO");
  FUZZ_CHECK((b.size() - data) % 2 == 0 && le32(b, 0x0C) == (b.size() - data) / 2, "the DRO's pair count");
  std::vector<Write> writes;
  ms = 0;
  for (size_t at = data; at < b.size(); at += 2) {
    if (b[at] == DroWriter::kShortDelayCode)
      ms += b[at + 1] + 1;
    else if (b[at] == DroWriter::kLongDelayCode)
      ms += (b[at + 1] + 1) * 256;
    else {
      FUZZ_CHECK(b[at] < DroWriter::kCodemapLength, "a code of the codemap");
      writes.push_back({ms, DroWriter::codemap()[b[at]], b[at + 1]});
    }
  }
  FUZZ_CHECK(le32(b, 0x10) == ms, "the header's length is the delays' sum");
  return writes;
}

}  // namespace

// Input: a byte for the core, the chip the exports name and the run's extra
// length, then five bytes an event: the time step (two bytes, in
// microseconds, times 1000 when the kind byte's top bit is set), the kind
// (FM, mixer, beep, core switch), the register and the value.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const auto core = OplCore(data[0] % 3);
  const OplChip chip = data[0] / 3 % 2 ? OplChip::Ymf262 : OplChip::Ym3812;
  std::vector<CardEvent> events;
  std::vector<std::tuple<size_t, uint64_t, OplCore>> switches;  // before event n
  uint64_t t = 0;
  // Ten minutes of run at most for the VGM and the DRO; the stems, which
  // render the run once per channel, only for runs of a quarter second.
  constexpr uint64_t kLongestRunUs = 600'000'000, kLongestStemsUs = 250'000;
  for (size_t at = 1; at + 5 <= size && events.size() < 4000; at += 5) {
    const uint8_t kind = data[at + 2];
    t += uint64_t(data[at] | data[at + 1] << 8) * (kind & 0x80 ? 1000 : 1);
    if (t > kLongestRunUs) break;
    switch (kind & 3) {
      case 0: events.push_back({t, CardDevice::Fm, data[at + 3], data[at + 4]}); break;
      case 1: events.push_back({t, CardDevice::Mixer, data[at + 3], data[at + 4]}); break;
      case 2: events.push_back({t, CardDevice::Beep, 0, 0}); break;
      case 3: switches.emplace_back(events.size(), t, OplCore(data[at + 3] % 3)); break;
    }
  }
  const uint64_t end_us = std::min(kLongestRunUs, t + data[0] * 1000u);

  const fs::path& dir = workDirectory();
  fs::remove_all(dir / "stems");
  std::string error;
  VgmWriter vgm;
  DroWriter dro;
  StemRecorder stems(core);
  FUZZ_CHECK(vgm.open((dir / "out.vgm").string(), chip, error) && dro.open((dir / "out.dro").string(), chip, error),
             "the writers open");
  size_t next_switch = 0;
  for (size_t i = 0; i <= events.size(); ++i) {
    for (; next_switch < switches.size() && std::get<0>(switches[next_switch]) <= i; ++next_switch)
      stems.switchCore(std::get<1>(switches[next_switch]), std::get<2>(switches[next_switch]));
    if (i == events.size()) break;
    for (CardEventObserver* o : std::initializer_list<CardEventObserver*>{&vgm, &dro, &stems}) o->onCardEvent(events[i]);
  }
  FUZZ_CHECK(vgm.close(end_us, "track", error), "the VGM is written");
  FUZZ_CHECK(dro.close(end_us, error), "the DRO is written");
  const int channels = stems.keyedChannels();
  const bool with_stems = end_us <= kLongestStemsUs;
  StemRecorder::Files files;
  files.end_us = end_us;
  files.fade_frames = data[0] % 4 * 1000u;
  if (with_stems) FUZZ_CHECK(stems.write((dir / "stems").string(), channels, files, error), "the stems are written");

  std::vector<Write> fm_samples, fm_ms;
  for (const CardEvent& e : events)
    if (e.device == CardDevice::Fm) {
      fm_samples.push_back({frameAt(e.time_us), e.reg, e.value});
      if (DroWriter::codeOf(e.reg) != 0xFF) fm_ms.push_back({e.time_us / 1000, e.reg, e.value});
    }
  uint64_t samples = 0, ms = 0;
  FUZZ_CHECK(playVgm(readFile(dir / "out.vgm"), chip, samples) == fm_samples, "the VGM holds the FM writes at their samples");
  FUZZ_CHECK(samples == frameAt(end_us), "the VGM lasts the run");
  FUZZ_CHECK(playDro(readFile(dir / "out.dro"), ms) == fm_ms, "the DRO holds the chip's writes at their milliseconds");
  FUZZ_CHECK(ms == end_us / 1000, "the DRO lasts the run");

  std::vector<std::string> expected;
  for (int c = 1; with_stems && c <= channels; ++c) expected.push_back(StemRecorder::channelFileName(c));
  if (with_stems && stems.beeped()) expected.push_back("beep.wav");
  std::vector<std::string> found;
  if (fs::exists(dir / "stems"))
    for (const auto& entry : fs::directory_iterator(dir / "stems")) found.push_back(entry.path().filename().string());
  std::sort(found.begin(), found.end());
  std::sort(expected.begin(), expected.end());
  FUZZ_CHECK(found == expected, "the stems' directory holds the stems and nothing else");
  for (const std::string& name : found) {
    const std::vector<uint8_t> wav = readFile(dir / "stems" / name);
    FUZZ_CHECK(wav.size() >= 44 && le32(wav, 4) == wav.size() - 8 && le32(wav, 40) == wav.size() - 44,
               "a stem's sizes are its own");
    FUZZ_CHECK((wav.size() - 44) / 4 == frameAt(end_us), "a stem lasts the run");
  }
  std::vector<std::string> top;
  for (const auto& entry : fs::directory_iterator(dir)) top.push_back(entry.path().filename().string());
  std::sort(top.begin(), top.end());
  FUZZ_CHECK(top == (std::vector<std::string>{"out.dro", "out.vgm", "stems"}) ||
                 top == (std::vector<std::string>{"out.dro", "out.vgm"}),
             "nothing left beside the outputs");
  return 0;
}
