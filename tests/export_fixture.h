// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// What the export tests share: a file's bytes, little-endian fields and the
// samples of a WAV file the player wrote.
#include <cstdint>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "captures/audio_file.h"
#include "test_support.h"

namespace vorsel::testing {

inline std::vector<uint8_t> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8 | uint32_t(b.at(at + 2)) << 16 | uint32_t(b.at(at + 3)) << 24;
}
inline uint16_t le16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b.at(at) | b.at(at + 1) << 8); }

// The samples of our WAV's data chunk (a smpl chunk may follow it).
inline std::vector<int16_t> readWavSamples(const std::filesystem::path& path) {
  const std::vector<uint8_t> bytes = readFile(path);
  std::vector<int16_t> samples;
  if (bytes.size() < AudioFile::kWavHeaderBytes) return samples;
  const size_t end = std::min<size_t>(bytes.size(), AudioFile::kWavHeaderBytes + le32(bytes, 40));
  for (size_t i = AudioFile::kWavHeaderBytes; i + 1 < end; i += 2)
    samples.push_back(int16_t(bytes[i] | bytes[i + 1] << 8));
  return samples;
}

}  // namespace vorsel::testing
