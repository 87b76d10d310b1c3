// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// DOS file services over the host's POSIX file system. Drive C: is the file
// system root; the DOS current directory starts as the process's and is kept
// here, so that changing it never changes the process's. Every name the
// program passes is resolved one component at a time, case-insensitively,
// accepting the DOS names (8.3 names and aliases) that the directory search
// shows, with both '\' and '/' as separators. Results are DOS error codes.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "machine/dos_names.h"
#include "machine_face.h"

namespace vorsel {

// A host path as a system call takes it. The host refuses a path of PATH_MAX
// bytes or more, but not a deep current directory: such a path is given
// relative to the current directory instead. Everything that opens a path
// the DOS services found goes through it.
std::string reachable(const std::string& path);

class DosFiles final : public DosServices {
 public:
  DosFiles();
  ~DosFiles();
  DosFiles(const DosFiles&) = delete;
  DosFiles& operator=(const DosFiles&) = delete;

  // Maps a DOS name (absolute with or without "C:", or relative to the
  // current directory) to the host path of an existing entry.
  uint16_t resolveDosName(const std::string& dos_name, std::string& host_path);
  // The other way: the DOS path ("C:\DIR\FILE.EXT", each component as the
  // directory search shows it) of an existing entry, given its absolute host
  // path. For a name from outside, such as a file dropped on the window.
  uint16_t dosPathOf(const std::string& host_path, std::string& dos_path);

  // Opens an existing file for reading.
  uint16_t open(const std::string& dos_name, uint16_t& handle) override;
  uint16_t read(uint16_t handle, uint8_t* buffer, uint32_t count, uint32_t& bytes_read) override;
  uint16_t length(uint16_t handle, uint32_t& bytes) override;
  uint16_t close(uint16_t handle) override;
  void closeAll() override;
  int openCount() const { return int(open_.size()); }

  // Service 2Fh: the disk transfer area that find-first and find-next fill.
  uint8_t* diskTransferArea() override { return dta_.data(); }
  // Service 4Eh: pattern is a path whose last component may hold the
  // wildcards * and ?; attributes as in CX (hidden, system and directory
  // entries are found only when their bits are asked for).
  uint16_t findFirst(const std::string& pattern, uint16_t attributes) override;
  // Service 4Fh: the next entry of the search that find-first began.
  uint16_t findNext() override;
  // Service 19h.
  uint8_t currentDrive() const override { return dos::kDriveC; }
  // Service 47h: drive 0 = default, 1 = A ...; the path without drive and
  // leading backslash, empty for the root.
  uint16_t currentDirectory(uint8_t drive, std::string& path) override;
  // Service 3Bh: changes the DOS current directory (never the process's).
  uint16_t changeDirectory(const std::string& dos_name) override;
  // The DOS current directory as a host path, empty when the process's
  // could not be read at the start; and a descriptor of it (-1 when none),
  // for a process to start in.
  const std::string& currentHostDirectory() const { return current_dir_; }
  int currentDirectoryDescriptor() const { return current_fd_; }

 private:
  struct Found {
    std::string dos_name;
    uint8_t attribute = 0;
    uint16_t time = 0, date = 0;
    uint32_t size_bytes = 0;
  };

  // A directory's entries, sorted host names with their DOS names.
  struct Listing {
    std::vector<std::string> host_names;
    ShortNames dos_names;
  };
  // Null when the directory cannot be read. A directory keeps the DOS
  // names it was given while this object lives, as a disk keeps its short
  // names.
  // A host path as a system call takes it: a directory descriptor and a
  // name relative to it. A path of PATH_MAX bytes or more is given relative
  // to the current directory.
  struct HostName {
    int dir_fd;
    std::string name;
  };
  HostName reach(const std::string& path) const;
  bool isDirectory(const std::string& path) const;
  const Listing* listDirectory(const std::string& host_dir);
  bool findEntry(const std::string& host_dir, const std::string& wanted, std::string& host_name);
  void fillDta(const Found& entry);

  static constexpr int kMaxOpenFiles = 15;
  std::map<uint16_t, int> open_;  // DOS handle -> host descriptor
  uint16_t next_handle_ = 5;      // 0-4 are the standard devices
  std::array<uint8_t, dos::kDtaBytes> dta_{};
  std::vector<Found> search_;  // what the last find-first found
  size_t search_next_ = 0;
  std::map<std::string, Listing> listings_;  // by host directory
  std::string current_dir_;
  int current_fd_ = -1;
};

}  // namespace vorsel
