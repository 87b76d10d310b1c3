/*
 * Gives the program read-only access to host files through DOS names, handles and error codes.
 * Opening turns the name into a host path by walking it from the root or the current directory and
 * finding the real spelling of each component. The descriptor then goes into open_ under a DOS
 * handle, where the later calls look it up and answer kInvalidHandle if it is absent. Success is
 * 0, so a result can be tested directly as an error.
 */
#include "platform/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace vorsel {

namespace {

std::vector<std::string> splitComponents(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (c == '\\' || c == '/') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

std::string joinPath(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

// The root is its own parent, so ".." cannot climb above it: /home/a gives /home, and /home, whose
// only slash is at 0, gives /.
std::string parentOf(const std::string& dir) {
  size_t slash = dir.find_last_of('/');
  return slash == 0 || slash == std::string::npos ? "/" : dir.substr(0, slash);
}

// The directory entry of dir whose name equals wanted, ignoring case; an
// exact match wins over one that differs only in case.
bool findEntry(const std::string& dir, const std::string& wanted, std::string& found) {
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  bool any = false;
  while (dirent* e = readdir(d)) {
    if (wanted == e->d_name) {
      found = e->d_name;
      any = true;
      break;
    }
    // A match that differs in case is kept while the scan goes on, since an exact one may still
    // follow; among several such matches the first one read stays.
    if (!any && strcasecmp(wanted.c_str(), e->d_name) == 0) {
      found = e->d_name;
      any = true;
    }
  }
  closedir(d);
  return any;
}

std::string currentDirectory() {
  std::vector<char> buffer(4096);
  if (!getcwd(buffer.data(), buffer.size())) return "/";
  return buffer.data();
}

}  // namespace

uint16_t resolveDosName(const std::string& dos_name, std::string& host_path) {
  std::string name = dos_name;
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (name.empty()) return dos::kFileNotFound;
  if (name.size() >= 2 && name[1] == ':') {
    if (name[0] != 'C' && name[0] != 'c') return dos::kPathNotFound;
    // Without a separator after the colon the rest is relative: C:A.MOD is looked up in the
    // current directory.
    name = name.substr(2);
  }
  bool absolute = !name.empty() && (name[0] == '\\' || name[0] == '/');
  std::string dir = absolute ? "/" : currentDirectory();
  std::vector<std::string> parts = splitComponents(name);
  // No component is left to look up: "C:" gives the current directory and "\" the root.
  if (parts.empty()) {
    host_path = dir;
    return dos::kOk;
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    bool last = i + 1 == parts.size();
    const std::string& part = parts[i];
    if (part == ".") continue;
    if (part == "..") {
      dir = parentOf(dir);
      continue;
    }
    std::string found;
    // A missing last component is error 2, a missing directory before it error 3.
    if (!findEntry(dir, part, found)) return last ? dos::kFileNotFound : dos::kPathNotFound;
    dir = joinPath(dir, found);
    if (!last) {
      struct stat st;
      if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return dos::kPathNotFound;
    }
  }
  host_path = dir;
  return dos::kOk;
}

DosFiles::~DosFiles() { closeAll(); }

uint16_t DosFiles::open(const std::string& dos_name, uint16_t& handle) {
  std::string path;
  if (uint16_t error = resolveDosName(dos_name, path)) return error;
  if (int(open_.size()) >= kMaxOpenFiles) return dos::kTooManyOpenFiles;
  // Non-blocking, so that a FIFO or device under the name cannot hang the
  // player; only regular files are opened.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return dos::kAccessDenied;
  struct stat st;
  // The check is made on the descriptor, so it concerns the very file that was opened, even if the
  // name has come to mean another since.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return dos::kAccessDenied;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  while (open_.count(next_handle_)) next_handle_ = next_handle_ >= 0xFFF0 ? 5 : next_handle_ + 1;
  handle = next_handle_++;
  open_[handle] = fd;
  return dos::kOk;
}

uint16_t DosFiles::read(uint16_t handle, uint8_t* buffer, uint32_t count, uint32_t& bytes_read) {
  bytes_read = 0;
  auto it = open_.find(handle);
  if (it == open_.end()) return dos::kInvalidHandle;
  // One host read may deliver less than asked, so it is repeated until the count is met or the
  // file ends; a short count at the end still returns kOk.
  while (bytes_read < count) {
    ssize_t n = ::read(it->second, buffer + bytes_read, count - bytes_read);
    if (n < 0) return dos::kAccessDenied;
    if (n == 0) break;
    bytes_read += uint32_t(n);
  }
  return dos::kOk;
}

uint16_t DosFiles::length(uint16_t handle, uint32_t& bytes) {
  auto it = open_.find(handle);
  if (it == open_.end()) return dos::kInvalidHandle;
  struct stat st;
  if (fstat(it->second, &st) != 0) return dos::kAccessDenied;
  // Capped before narrowing: a 5 GiB file reports 0xFFFFFFFF, where a bare cast would wrap to 1
  // GiB.
  bytes = uint32_t(std::min<uint64_t>(uint64_t(st.st_size), 0xFFFFFFFFu));
  return dos::kOk;
}

uint16_t DosFiles::position(uint16_t handle, uint32_t& offset) {
  auto it = open_.find(handle);
  if (it == open_.end()) return dos::kInvalidHandle;
  off_t at = lseek(it->second, 0, SEEK_CUR);
  if (at < 0) return dos::kAccessDenied;
  offset = uint32_t(std::min<uint64_t>(uint64_t(at), 0xFFFFFFFFu));
  return dos::kOk;
}

uint16_t DosFiles::close(uint16_t handle) {
  auto it = open_.find(handle);
  if (it == open_.end()) return dos::kInvalidHandle;
  ::close(it->second);
  open_.erase(it);
  return dos::kOk;
}

void DosFiles::closeAll() {
  for (auto& [handle, fd] : open_) ::close(fd);
  open_.clear();
}

}  // namespace vorsel
