// SPDX-License-Identifier: LGPL-2.1-or-later
#include "frontends/song_check.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "machine/dos_files.h"
#include "song/song.h"
#include "song/song_file.h"

namespace vorsel {
namespace {

// More than any song holds: the header of ten channels and a full note stream.
constexpr size_t kMostBytesRead = 1 << 20;
constexpr size_t kReadChunkBytes = 64 << 10;

// Little-endian and signed: bytes FF FF give -1. The caller must know that at + 1 lies inside the
// image.
int16_t int16At(const std::vector<uint8_t>& image, size_t at) {
  return int16_t(image[at] | image[at + 1] << 8);
}

// %g drops trailing zeros and rounds to six digits, so 2.0f reads "2" and 1.1f reads "1.1".
std::string versionText(float version) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", double(version));
  return text;
}

// The header's sizes, as far as the file holds them.
std::string impossibleSizes(const std::vector<uint8_t>& image) {
  const int channels = int16At(image, 10);
  if (channels < 1 || channels > kMaxSongChannels)
    return "impossible sizes: " + std::to_string(channels) + " channels (a song has 1 to " +
           std::to_string(kMaxSongChannels) + ")";
  // The row count follows the instruments, one per channel, so its place depends on the channel
  // count. That count must be checked first: a negative one would become a huge offset.
  const int rows = int16At(image, 12 + size_t(kInstrumentBytes) * size_t(channels));
  if (rows < 1) return "impossible sizes: " + std::to_string(rows) + " rows (a song has 1 at least)";
  return "impossible sizes: " + std::to_string(channels) + " channels of " + std::to_string(rows) +
         " rows (the player holds " + std::to_string(kMaxNoteStreamEntries) + " entries at most)";
}

}  // namespace

std::string songLoadProblem(const std::string& host_path, bool version_must_count) {
  std::error_code error;
  // The path as the DOS services open it, however deep the current directory.
  const std::string path = reachable(host_path);
  const auto status = std::filesystem::status(path, error);
  if (!std::filesystem::exists(status)) return "not found";
  if (std::filesystem::is_directory(status)) return "a directory, not a song";
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::string("cannot be read (") + std::strerror(errno) + ")";
  // Grown as it is read: a song is some kilobytes, and every page of a
  // buffer of the whole limit would be touched for nothing.
  std::vector<uint8_t> image;
  while (in && image.size() < kMostBytesRead) {
    const size_t at = image.size();
    image.resize(std::min(kMostBytesRead, at + kReadChunkBytes));
    in.read(reinterpret_cast<char*>(image.data() + at), std::streamsize(image.size() - at));
    image.resize(at + size_t(in.gcount()));
  }
  return songImageProblem(image, version_must_count);
}

std::string songImageProblem(const std::vector<uint8_t>& image, bool version_must_count) {
  SongFile file;
  switch (parseSongFile(image, file)) {
    case 0: break;
    case kLoadMissing: return image.empty() ? "not a song: the file is empty" : "not a song: one byte long";
    case kLoadBadMagic: return std::string("not a song: it does not begin with \"") + kSongMagic + "\"";
    case kLoadTooNew: {
      float version;
      std::memcpy(&version, image.data() + kSongMagicBytes, sizeof version);
      if (!std::isfinite(version)) return "not a song: its version is not a number";
      return "version " + versionText(version) + " is too new (the newest this player reads is " +
             versionText(kMaxSongVersion) + ")";
    }
    case kLoadTruncated:
      return "ends early: " + std::to_string(image.size()) + " bytes, which stop inside its header";
    case kLoadBadShape: return impossibleSizes(image);
    default: return "not a song";
  }
  if (version_must_count && std::nearbyint(file.version * 100.0f) < 1.0f)
    return "version " + versionText(file.version) + " is no version this player opens";
  return "";
}

std::string commandTailSongProblem(const std::string& command_tail) {
  const size_t start = command_tail.find_first_not_of(' ');
  // A tail that is empty or all blanks names no song, so there is nothing to report.
  if (start == std::string::npos) return "";
  DosFiles files;
  std::string host_path;
  if (files.resolveDosName(command_tail.substr(start), host_path) != dos::kOk) return "not found";
  return songLoadProblem(host_path, false);
}

namespace {

// A Standard MIDI File begins with its header chunk's name.
bool isMidiFile(const std::string& host_path) {
  std::ifstream in(reachable(host_path), std::ios::binary);
  char head[4] = {};
  return in.read(head, sizeof head) && std::memcmp(head, "MThd", sizeof head) == 0;
}

// The host path of the file the DOS name names, empty when none.
std::string hostPathOf(const std::string& dos_name) {
  DosFiles files;
  std::string host_path;
  return files.resolveDosName(dos_name, host_path) == dos::kOk ? host_path : "";
}

}  // namespace

bool reportCommandTailProblem(const std::string& command_tail) {
  // The program shows an empty view for a song it cannot load; this says why.
  const std::string problem = commandTailSongProblem(command_tail);
  if (problem.empty()) return false;
  std::fprintf(stderr, "vorsel: cannot load %s: %s\n", command_tail.c_str(), problem.c_str());
  const size_t start = command_tail.find_first_not_of(' ');
  const std::string named = command_tail.substr(start);
  if (const std::string path = hostPathOf(named); !path.empty() && isMidiFile(path)) {
    std::fprintf(stderr, "vorsel: %s is a MIDI file: vorsel-compose --from-midi %s makes a song of it\n", named.c_str(),
                 named.c_str());
  } else if (const size_t blank = named.find(' ');
             problem == "not found" && blank != std::string::npos &&
             commandTailSongProblem(named.substr(0, blank)).empty()) {
    // As the original read its command line: the words are one name.
    std::fprintf(stderr, "vorsel: the words were joined into one song name; %s alone names a song\n",
                 named.substr(0, blank).c_str());
  }
  return true;
}

}  // namespace vorsel
