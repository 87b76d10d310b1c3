// SPDX-License-Identifier: LGPL-2.1-or-later
#include "captures/audio_format.h"

#include <cctype>

namespace vorsel {

namespace {

// Answers each question about an audio format from one table, so names, extensions and traits
// cannot drift apart. A path is cut down to its extension, which is lowercased and matched against
// the rows; the other lookups go from the enum value to its row.
struct FormatRow {
  AudioFormat format;
  const char* extension;
  const char* name;
  bool lossless, has_quality;
};

constexpr FormatRow kFormats[] = {
    {AudioFormat::Wav, "wav", "WAV", true, false},
    {AudioFormat::Flac, "flac", "FLAC", true, true},
    {AudioFormat::Vorbis, "ogg", "Ogg Vorbis", false, true},
    {AudioFormat::Opus, "opus", "Opus", false, true},
    {AudioFormat::Mp3, "mp3", "MP3", false, true},
};

const FormatRow& rowOf(AudioFormat format) {
  for (const FormatRow& row : kFormats)
    if (row.format == format) return row;
  // Reached only by a value without a row, which is then treated as WAV; a new format needs its
  // row here.
  return kFormats[0];
}

}  // namespace

std::optional<AudioFormat> audioFormatForExtension(const std::string& extension) {
  std::string lower;
  // A lone "." keeps its dot and so matches no row, as does an empty string.
  for (char c : extension.size() > 1 && extension[0] == '.' ? extension.substr(1) : extension)
    lower += char(std::tolower(static_cast<unsigned char>(c)));
  for (const FormatRow& row : kFormats)
    if (lower == row.extension) return row.format;
  return std::nullopt;
}

std::optional<AudioFormat> audioFormatForPath(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  // A slash after the last dot means the dot belongs to a directory: "a.wav/song" has no format.
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return std::nullopt;
  return audioFormatForExtension(path.substr(dot));
}

const char* audioExtension(AudioFormat format) { return rowOf(format).extension; }

const char* audioFormatName(AudioFormat format) { return rowOf(format).name; }

std::string audioExtensionList() {
  std::string list;
  const size_t count = sizeof kFormats / sizeof kFormats[0];
  for (size_t i = 0; i < count; ++i)
    list += std::string(i == 0 ? "" : i + 1 == count ? " or " : ", ") + "." + kFormats[i].extension;
  return list;
}

bool audioFormatHasQuality(AudioFormat format) { return rowOf(format).has_quality; }

bool audioFormatIsLossless(AudioFormat format) { return rowOf(format).lossless; }

}  // namespace vorsel
