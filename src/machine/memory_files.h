// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// DOS file services over one file held in memory: a machine that touches no
// file system (the library's). The one file is found by its name, in any
// letter case, with or without "C:\" before it; the directory search finds
// nothing; the current directory is the root and stays there.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "machine_face.h"

namespace vorsel {

class MemoryFiles final : public DosServices {
 public:
  MemoryFiles(std::string name, std::vector<uint8_t> bytes);
  MemoryFiles(const MemoryFiles&) = delete;
  MemoryFiles& operator=(const MemoryFiles&) = delete;

  uint16_t open(const std::string& dos_name, uint16_t& handle) override;
  uint16_t read(uint16_t handle, uint8_t* buffer, uint32_t count, uint32_t& bytes_read) override;
  uint16_t length(uint16_t handle, uint32_t& bytes) override;
  uint16_t close(uint16_t handle) override;
  void closeAll() override;
  uint8_t* diskTransferArea() override { return dta_.data(); }
  uint16_t findFirst(const std::string&, uint16_t) override { return dos::kNoMoreFiles; }
  uint16_t findNext() override { return dos::kNoMoreFiles; }
  uint8_t currentDrive() const override { return dos::kDriveC; }
  uint16_t currentDirectory(uint8_t drive, std::string& path) override;
  uint16_t changeDirectory(const std::string& dos_name) override;
  int openCount() const;

 private:
  static constexpr int kMaxOpenFiles = 15;
  static constexpr uint16_t kFirstHandle = 5;  // 0-4 are the standard devices
  std::string name_;                           // upper case
  std::vector<uint8_t> bytes_;
  std::array<int64_t, kMaxOpenFiles> offsets_;  // by handle - kFirstHandle; -1 when closed
  std::array<uint8_t, dos::kDtaBytes> dta_{};
};

}  // namespace vorsel
