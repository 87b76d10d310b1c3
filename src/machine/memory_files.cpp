// SPDX-License-Identifier: LGPL-2.1-or-later
#include "machine/memory_files.h"

#include <algorithm>
#include <utility>

namespace vorsel {
namespace {

// Serves DOS file calls from one byte vector, turning a handle into a slot of offsets_ by
// subtracting kFirstHandle. open claims the lowest closed slot, read moves that slot's offset, and
// close or closeAll puts back the -1 that read, length and close reject. Names are compared
// upper-cased and without drive and leading separators, a rule open and changeDirectory share.
std::string upperCase(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return text;
}

// The name without a leading "C:" and root backslash, upper-cased.
std::string bareName(const std::string& dos_name) {
  std::string name = upperCase(dos_name);
  if (name.size() >= 2 && name[1] == ':') {
    // An empty result cannot open the file, because open refuses an empty name_ before it
    // compares.
    if (name[0] != 'C') return "";
    name.erase(0, 2);
  }
  while (!name.empty() && (name.front() == '\\' || name.front() == '/')) name.erase(0, 1);
  return name;
}

}  // namespace

MemoryFiles::MemoryFiles(std::string name, std::vector<uint8_t> bytes)
    : name_(upperCase(std::move(name))), bytes_(std::move(bytes)) {
  offsets_.fill(-1);
}

uint16_t MemoryFiles::open(const std::string& dos_name, uint16_t& handle) {
  if (name_.empty() || bareName(dos_name) != name_) return dos::kFileNotFound;
  for (int i = 0; i < kMaxOpenFiles; ++i)
    if (offsets_[i] < 0) {
      offsets_[i] = 0;
      handle = uint16_t(kFirstHandle + i);
      return dos::kOk;
    }
  return dos::kTooManyOpenFiles;
}

uint16_t MemoryFiles::read(uint16_t handle, uint8_t* buffer, uint32_t count, uint32_t& bytes_read) {
  bytes_read = 0;
  const int i = handle - kFirstHandle;
  if (i < 0 || i >= kMaxOpenFiles || offsets_[i] < 0) return dos::kInvalidHandle;
  // The offset never passes the end, so a read there succeeds with bytes_read 0. With 10 bytes,
  // offset 8 and count 5, n is 2.
  const size_t at = std::min(size_t(offsets_[i]), bytes_.size());
  const size_t n = std::min(size_t(count), bytes_.size() - at);
  std::copy_n(bytes_.begin() + std::ptrdiff_t(at), n, buffer);
  offsets_[i] = int64_t(at + n);
  bytes_read = uint32_t(n);
  return dos::kOk;
}

uint16_t MemoryFiles::length(uint16_t handle, uint32_t& bytes) {
  const int i = handle - kFirstHandle;
  if (i < 0 || i >= kMaxOpenFiles || offsets_[i] < 0) return dos::kInvalidHandle;
  bytes = uint32_t(std::min<size_t>(bytes_.size(), UINT32_MAX));
  return dos::kOk;
}

uint16_t MemoryFiles::close(uint16_t handle) {
  const int i = handle - kFirstHandle;
  if (i < 0 || i >= kMaxOpenFiles || offsets_[i] < 0) return dos::kInvalidHandle;
  offsets_[i] = -1;
  return dos::kOk;
}

void MemoryFiles::closeAll() { offsets_.fill(-1); }

int MemoryFiles::openCount() const {
  return int(std::count_if(offsets_.begin(), offsets_.end(), [](int64_t o) { return o >= 0; }));
}

uint16_t MemoryFiles::currentDirectory(uint8_t drive, std::string& path) {
  // Drive 0 is the current drive and the others count from 1, while currentDrive returns kDriveC
  // itself.
  if (drive != 0 && drive != dos::kDriveC + 1) return dos::kInvalidDrive;
  path.clear();
  return dos::kOk;
}

uint16_t MemoryFiles::changeDirectory(const std::string& dos_name) {
  return bareName(dos_name).empty() ? dos::kOk : dos::kPathNotFound;
}

}  // namespace vorsel
