#pragma once
// DOS file services over the host's POSIX file system. Drive C: is the file
// system root and the current directory is the process's. Every name the
// program passes is resolved one component at a time, case-insensitively,
// with both '\' and '/' accepted as separators. Results are DOS error codes.
#include <cstdint>
#include <map>
#include <string>

namespace vorsel {

namespace dos {
constexpr uint16_t kOk = 0;
constexpr uint16_t kFileNotFound = 2;
constexpr uint16_t kPathNotFound = 3;
constexpr uint16_t kTooManyOpenFiles = 4;
constexpr uint16_t kAccessDenied = 5;
constexpr uint16_t kInvalidHandle = 6;
constexpr uint16_t kNoMoreFiles = 18;
}  // namespace dos

// Maps a DOS name (absolute with or without "C:", or relative to the current
// directory) to the host path of an existing entry. Returns a DOS error code.
uint16_t resolveDosName(const std::string& dos_name, std::string& host_path);

class DosFiles {
 public:
  DosFiles() = default;
  ~DosFiles();
  DosFiles(const DosFiles&) = delete;
  DosFiles& operator=(const DosFiles&) = delete;

  // Opens an existing file for reading.
  uint16_t open(const std::string& dos_name, uint16_t& handle);
  uint16_t read(uint16_t handle, uint8_t* buffer, uint32_t count, uint32_t& bytes_read);
  uint16_t length(uint16_t handle, uint32_t& bytes);
  uint16_t position(uint16_t handle, uint32_t& offset);
  uint16_t close(uint16_t handle);
  void closeAll();
  int open_count() const { return int(open_.size()); }

 private:
  static constexpr int kMaxOpenFiles = 15;
  std::map<uint16_t, int> open_;  // DOS handle -> host descriptor
  uint16_t next_handle_ = 5;      // 0-4 are the standard devices
};

}  // namespace vorsel
