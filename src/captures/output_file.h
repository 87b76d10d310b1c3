// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// Every file the player writes goes through here, so that no output can
// destroy what its name held. The bytes go to a new file beside the target,
// created exclusively (O_CREAT | O_EXCL | O_NOFOLLOW: never through a link,
// never over an existing file) and only readable as the target was; commit()
// renames it over the target once it is whole. Until then the target is
// untouched, and a failure, abandon() or the destructor removes the new file
// and nothing else. A name that holds anything but a regular file (a device,
// a directory, a symbolic link) is refused, never replaced.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vorsel {

// Removes the new file of every output not yet committed, now: for a signal
// that ends the program at once. Safe in a signal handler.
void removeUnfinishedOutputs();

// Why target cannot be an output, or empty when it can: it exists and is not
// a regular file. Links are not followed.
std::string unsuitableOutputReason(const std::string& target);

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // abandons an uncommitted file

  // Creates the new file for target. False with a message naming target.
  bool create(const std::string& target, std::string& error);
  // Appends, buffered. A failure is kept and reported by commit().
  void write(const void* bytes, size_t count);
  void write(const std::string& text) { write(text.data(), text.size()); }
  // Overwrites bytes already written: a header whose sizes are known last.
  void writeAt(uint64_t offset, const void* bytes, size_t count);
  // Reads back bytes already written (a library that reads its own header
  // while writing); false when they are not there or cannot be read.
  bool readAt(uint64_t offset, void* bytes, size_t count);
  // Writes what is buffered, makes it durable (so that not even a power cut
  // leaves neither file) and only then renames the new file over the target.
  // False (with the new file removed and the target as it was) if any write
  // failed.
  bool commit(std::string& error);
  // Writes what is buffered and makes it durable without taking the name:
  // for a set of files, each renamed only when all are on the disk. False
  // (with the message naming target) if any write failed.
  bool flushToDisk(std::string& error);
  // Removes the new file; the target stays as it was.
  void abandon();

  bool isOpen() const { return fd_ >= 0; }
  bool failed() const { return write_errno_ != 0; }
  // "target: cannot write the file (reason)", once failed().
  std::string failureText() const;
  uint64_t size() const { return size_; }
  const std::string& target() const { return target_; }
  // The new file's name while it is being written (empty when none).
  const std::string& temporaryPath() const { return temporary_; }

 private:
  void flush();
  void fail(int error_number);
  void forget();  // no longer removed by removeUnfinishedOutputs()

  static constexpr size_t kBufferBytes = 1 << 16;

  int fd_ = -1;
  int dir_fd_ = -1;  // the target's directory: the new file is made and renamed relative to it
  std::string target_, name_, temporary_, temporary_name_;
  std::vector<uint8_t> buffer_;
  uint64_t size_ = 0;       // bytes in the file, the buffer included
  int write_errno_ = 0;     // the first failure, 0 while none
  int slot_ = -1;           // in the table removeUnfinishedOutputs() reads, -1 when not in it
};

}  // namespace vorsel
