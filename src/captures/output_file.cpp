// SPDX-License-Identifier: LGPL-2.1-or-later
#include "captures/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace vorsel {

namespace {

#ifdef O_PATH
// The descriptor only serves as a base for the *at calls, so with O_PATH the directory need not be
// readable.
constexpr int kDirectoryFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// The target's directory and its name in it.
bool splitTarget(const std::string& target, std::string& dir, std::string& name) {
  // "a/b" splits into "a" and "b", "b" into "." and "b", "/b" into "/" and "b".
  const size_t slash = target.find_last_of('/');
  dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  name = slash == std::string::npos ? target : target.substr(slash + 1);
  // A trailing slash leaves the name empty, which like "." and ".." can only mean a directory.
  return !name.empty() && name != "." && name != "..";
}

std::string reasonFor(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return "";
  if (S_ISLNK(st.st_mode)) return "is a symbolic link; an output never writes through a link";
  if (S_ISDIR(st.st_mode)) return "is a directory";
  return "is not a regular file";
}

// Six letters and digits, from the kernel's random source (a counter when
// that fails), so that names beside the target are hard to guess.
std::string randomSuffix() {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  static unsigned counter = 0;
  uint8_t bytes[6];
  if (getentropy(bytes, sizeof bytes) != 0)
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = uint8_t((counter++ + unsigned(getpid())) >> (i % 4));
  std::string suffix;
  for (uint8_t b : bytes) suffix += kChars[b % 36];
  return suffix;
}

// The new files not yet committed, for removeUnfinishedOutputs(): each by
// its directory's descriptor and its name there, since the program may
// change its current directory. A slot is filled before it is marked used,
// so a signal handler reads only whole entries; more outputs at once than
// slots go unlisted.
struct UnfinishedOutput {
  std::atomic<bool> used{false};
  int dir_fd = -1;
  char name[256] = {};
};
constexpr int kUnfinishedSlots = 128;
UnfinishedOutput unfinished[kUnfinishedSlots];

int listUnfinished(int dir_fd, const std::string& name) {
  if (name.size() >= sizeof unfinished[0].name) return -1;
  for (int i = 0; i < kUnfinishedSlots; ++i) {
    if (unfinished[i].used.load()) continue;
    unfinished[i].dir_fd = dir_fd;
    std::memcpy(unfinished[i].name, name.c_str(), name.size() + 1);
    unfinished[i].used.store(true);
    return i;
  }
  return -1;
}

}  // namespace

void removeUnfinishedOutputs() {
  for (UnfinishedOutput& output : unfinished)
    if (output.used.load()) unlinkat(output.dir_fd, output.name, 0);
}

void OutputFile::forget() {
  if (slot_ >= 0) unfinished[slot_].used.store(false);
  slot_ = -1;
}

std::string unsuitableOutputReason(const std::string& target) {
  std::string dir, name;
  if (!splitTarget(target, dir, name)) return "is a directory";
  struct stat st;
  // A target that cannot be examined, usually because it does not exist yet, is not refused here;
  // create() reports real trouble with its directory.
  if (lstat(target.c_str(), &st) != 0) return "";
  return reasonFor(st);
}

OutputFile::~OutputFile() { abandon(); }

bool OutputFile::create(const std::string& target, std::string& error) {
  abandon();
  std::string dir;
  if (!splitTarget(target, dir, name_)) return error = target + ": is a directory", false;
  dir_fd_ = ::open(dir.c_str(), kDirectoryFlags);
  if (dir_fd_ < 0) return error = target + ": " + std::strerror(errno), false;
  struct stat st;
  const bool exists = fstatat(dir_fd_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    error = target + ": " + reasonFor(st);
    abandon();
    return false;
  }
  // The replacement may be read by whoever could read the file it replaces,
  // and by nobody else.
  const mode_t mode = exists ? st.st_mode & 0777 : 0666;
  // Short enough for any file system's name limit.
  const std::string stem = "." + name_.substr(0, 200) + ".";
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    temporary_name_ = stem + randomSuffix() + ".part";
    fd_ = openat(dir_fd_, temporary_name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) {
    error = target + ": " + std::strerror(errno);
    temporary_name_.clear();
    abandon();
    return false;
  }
  if (exists) fchmod(fd_, mode);  // the umask may have narrowed it
  target_ = target;
  temporary_ = (dir == "/" ? "" : dir) + "/" + temporary_name_;
  slot_ = listUnfinished(dir_fd_, temporary_name_);
  buffer_.reserve(kBufferBytes);
  size_ = 0;
  write_errno_ = 0;
  return true;
}

void OutputFile::fail(int error_number) {
  // Later errors are often consequences of the first, so only that one is kept. Zero would read as
  // no failure and becomes EIO.
  if (write_errno_ == 0) write_errno_ = error_number ? error_number : EIO;
}

// Loops because a write may take only part of the bytes. The buffer is emptied even on failure, as
// the file can no longer be committed.
void OutputFile::flush() {
  size_t at = 0;
  while (at < buffer_.size() && !failed()) {
    const ssize_t n = ::write(fd_, buffer_.data() + at, buffer_.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      fail(n < 0 ? errno : ENOSPC);
      break;
    }
    at += size_t(n);
  }
  buffer_.clear();
}

void OutputFile::write(const void* bytes, size_t count) {
  if (fd_ < 0 || failed()) return;
  const auto* in = static_cast<const uint8_t*>(bytes);
  size_ += count;
  // With 60000 bytes waiting, 10 000 more would pass 65536, so the old bytes go out first. Blocks
  // of 65536 or more are then written at once.
  if (buffer_.size() + count > kBufferBytes) flush();
  if (count >= kBufferBytes) {
    buffer_.assign(in, in + count);
    flush();
  } else {
    buffer_.insert(buffer_.end(), in, in + count);
  }
}

void OutputFile::writeAt(uint64_t offset, const void* bytes, size_t count) {
  if (fd_ < 0 || failed()) return;
  // The bytes to overwrite may still be in the buffer. pwrite leaves the file position alone, so
  // later appends continue at the end.
  flush();
  const auto* in = static_cast<const uint8_t*>(bytes);
  for (size_t at = 0; at < count && !failed();) {
    const ssize_t n = pwrite(fd_, in + at, count - at, off_t(offset + at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail(n < 0 ? errno : ENOSPC);
    else at += size_t(n);
  }
  if (offset + count > size_) size_ = offset + count;
}

bool OutputFile::readAt(uint64_t offset, void* bytes, size_t count) {
  if (fd_ < 0 || failed()) return false;
  flush();
  auto* out = static_cast<uint8_t*>(bytes);
  for (size_t at = 0; at < count;) {
    const ssize_t n = pread(fd_, out + at, count - at, off_t(offset + at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += size_t(n);
  }
  return true;
}

std::string OutputFile::failureText() const {
  return target_ + ": cannot write the file (" + std::strerror(write_errno_) + ")";
}

bool OutputFile::flushToDisk(std::string& error) {
  if (fd_ < 0) return error = (target_.empty() ? std::string("output") : target_) + ": not open", false;
  flush();
  // A file system that cannot sync (EINVAL) has nothing more to write.
  if (!failed() && fdatasync(fd_) != 0 && errno != EINVAL) fail(errno);
  if (failed()) return error = failureText(), false;
  return true;
}

bool OutputFile::commit(std::string& error) {
  if (fd_ < 0) return error = (target_.empty() ? std::string("output") : target_) + ": not open", false;
  flush();
  // A file system that cannot sync (EINVAL) has nothing more to write.
  if (!failed() && fdatasync(fd_) != 0 && errno != EINVAL) fail(errno);
  if (::close(fd_) != 0 && !failed()) fail(errno);
  fd_ = -1;
  if (failed()) {
    error = failureText();
    abandon();
    return false;
  }
  // Checked again: the name may have been given to something else meanwhile.
  struct stat st;
  if (fstatat(dir_fd_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode)) {
    error = target_ + ": " + reasonFor(st);
    abandon();
    return false;
  }
  if (renameat(dir_fd_, temporary_name_.c_str(), dir_fd_, name_.c_str()) != 0) {
    error = target_ + ": " + std::strerror(errno);
    abandon();
    return false;
  }
  forget();
  temporary_name_.clear();
  temporary_.clear();
  abandon();
  return true;
}

void OutputFile::abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_name_.empty() && dir_fd_ >= 0) unlinkat(dir_fd_, temporary_name_.c_str(), 0);
  forget();
  temporary_name_.clear();
  temporary_.clear();
  if (dir_fd_ >= 0) ::close(dir_fd_);
  dir_fd_ = -1;
  buffer_.clear();
}

}  // namespace vorsel
