// SPDX-License-Identifier: LGPL-2.1-or-later
#include "machine/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <memory>

namespace vorsel {

namespace {

// Repeated, leading and trailing separators give no empty parts: /a//b/ yields a and b.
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

// The root is its own parent; /a, whose only slash is at 0, also gives the root.
std::string parentOf(const std::string& dir) {
  size_t slash = dir.find_last_of('/');
  return slash == 0 || slash == std::string::npos ? "/" : dir.substr(0, slash);
}

// ASCII letters only, whatever the locale, so the other bytes of a UTF-8 name pass unchanged.
std::string upperCased(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

// Of any length the host allows: the buffer grows until the path fits.
bool processDirectory(std::string& dir) {
  std::vector<char> buffer(4096);
  while (!getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE) return false;
    buffer.resize(buffer.size() * 2);
  }
  if (buffer[0] != '/') return false;
  dir = buffer.data();
  return true;
}

// The absolute path as a path relative to the absolute directory cwd.
std::string relativeTo(const std::string& cwd, const std::string& path) {
  if (path == cwd) return ".";
  size_t common = 0;  // the length of the directories both lie under
  for (size_t i = 0; i < std::min(path.size(), cwd.size()) && path[i] == cwd[i]; ++i)
    if (path[i] == '/') common = i;
  if (path.size() > cwd.size() && path.compare(0, cwd.size(), cwd) == 0 && path[cwd.size()] == '/')
    return path.substr(cwd.size() + 1);
  if (cwd.size() > path.size() && cwd.compare(0, path.size(), path) == 0 && cwd[path.size()] == '/')
    common = path.size();
  std::string relative;
  for (size_t i = common; i < cwd.size(); ++i)
    if (cwd[i] == '/') relative += relative.empty() ? ".." : "/..";
  if (common < path.size()) relative += path.substr(common);
  return relative.empty() ? "." : relative;
}

// The descriptor of a directory, for the *at calls and for a process to
// start in, without the right to read it (as a current directory needs none).
#ifdef O_PATH
constexpr int kDirectoryHandle = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kDirectoryHandle = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

}  // namespace

std::string reachable(const std::string& path) {
  std::string cwd;
  if (path.size() < PATH_MAX || !processDirectory(cwd)) return path;
  return relativeTo(cwd, path);
}

namespace {

// A name in the 11-character form of a DOS file control block: the base
// padded to 8, the extension padded to 3, a '*' filling its part with '?'.
std::string blockForm(const std::string& name) {
  std::string block(11, ' ');
  size_t dot = name.find('.');
  auto fill = [&](std::string_view part, size_t at, size_t width) {
    for (size_t i = 0; i < part.size() && i < width; ++i) {
      if (part[i] == '*') {
        // The star fills its part to the end and whatever follows it there is ignored: MU*X.DAT
        // acts as MU*.DAT.
        std::fill(block.begin() + long(at + i), block.begin() + long(at + width), '?');
        return;
      }
      char c = part[i];
      block[at + i] = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
    }
  };
  // Without a dot the whole name is the base and the extension stays blank, so a lone * matches
  // only names that have no extension.
  fill(std::string_view(name).substr(0, dot), 0, 8);
  if (dot != std::string::npos) fill(std::string_view(name).substr(dot + 1), 8, 3);
  return block;
}

bool matchesPattern(const std::string& dos_name, const std::string& pattern_block) {
  // Eleven question marks, as *.* gives, is the one form that also matches the two dot entries.
  if (pattern_block == "???????????") return true;
  if (dos_name == "." || dos_name == "..") return false;
  std::string name_block = blockForm(dos_name);
  for (size_t i = 0; i < 11; ++i)
    if (pattern_block[i] != '?' && pattern_block[i] != name_block[i]) return false;
  return true;
}

// Modification time in local time, within what a DOS directory entry can
// hold (1980 to 2107).
void dosDateTime(time_t t, uint16_t& date, uint16_t& time_word) {
  struct tm local {};
  if (!localtime_r(&t, &local) || local.tm_year + 1900 < 1980) {
    // 1 January 1980 at midnight; month and day count from 1, so a zero word would be no valid
    // date.
    date = (1 << 5) | 1;
    time_word = 0;
    return;
  }
  if (local.tm_year + 1900 > 2107) {
    // The last moment the fields can hold, 31 December 2107 at 23:59:58.
    date = uint16_t((127 << 9) | (12 << 5) | 31);
    time_word = uint16_t((23 << 11) | (59 << 5) | 29);
    return;
  }
  // Year since 1980 from bit 9, month from bit 5, day from bit 0: 2 March 1995 is 15, 3 and 2, or
  // 0x1E62.
  date = uint16_t(((local.tm_year + 1900 - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
  // Seconds are kept in units of two; a leap second is first cut to 59, so the field stays within
  // 0 to 29.
  time_word = uint16_t((local.tm_hour << 11) | (local.tm_min << 5) | std::min(local.tm_sec, 59) / 2);
}

// By the permission bits for this process (the superuser: any write bit),
// without a lookup of its own.
bool writable(const struct stat& st, uid_t euid, gid_t egid) {
  const mode_t any = S_IWUSR | S_IWGRP | S_IWOTH;
  if (euid == 0) return (st.st_mode & any) != 0;
  // The first class that fits decides alone: an owner without the write bit is refused even when
  // the group has it.
  if (st.st_uid == euid) return (st.st_mode & S_IWUSR) != 0;
  if (st.st_gid == egid) return (st.st_mode & S_IWGRP) != 0;
  return (st.st_mode & S_IWOTH) != 0;
}

// Low byte first, whatever the host's byte order: 0x1234 is stored as 0x34, 0x12.
void putWord(uint8_t* at, uint16_t v) {
  at[0] = uint8_t(v & 0xFF);
  at[1] = uint8_t(v >> 8);
}

}  // namespace

DosFiles::HostName DosFiles::reach(const std::string& path) const {
  if (path.size() < PATH_MAX) return {AT_FDCWD, path};
  if (current_fd_ >= 0) return {current_fd_, relativeTo(current_dir_, path)};
  return {AT_FDCWD, reachable(path)};
}

bool DosFiles::isDirectory(const std::string& path) const {
  const HostName at = reach(path);
  struct stat st;
  return fstatat(at.dir_fd, at.name.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode);
}

const DosFiles::Listing* DosFiles::listDirectory(const std::string& host_dir) {
  const HostName at = reach(host_dir);
  const int fd = openat(at.dir_fd, at.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* d = fd < 0 ? nullptr : fdopendir(fd);
  if (!d) {
    if (fd >= 0) ::close(fd);
    return nullptr;
  }
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.' && (e->d_name[1] == 0 || (e->d_name[1] == '.' && e->d_name[2] == 0))) continue;
    names.emplace_back(e->d_name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  Listing& listing = listings_[host_dir];
  if (names != listing.host_names) {
    listing.dos_names = assignShortNames(names, listing.dos_names);
    listing.host_names = std::move(names);
  }
  return &listing;
}

// The DOS names come first, so that the entry the directory search showed
// under a name is the one that name opens; then the host name exactly, then
// ignoring case (a long name typed on the command line).
bool DosFiles::findEntry(const std::string& host_dir, const std::string& wanted, std::string& host_name) {
  const Listing* listing = listDirectory(host_dir);
  if (!listing) {
    // Unreadable but searchable: only the exact name can be reached.
    const HostName at = reach(joinPath(host_dir, wanted));
    struct stat st;
    if (fstatat(at.dir_fd, at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    host_name = wanted;
    return true;
  }
  const std::vector<std::string>& names = listing->host_names;
  const std::string upper = upperCased(wanted);
  for (const std::string& name : names)
    if (listing->dos_names.at(name) == upper) return host_name = name, true;
  if (std::binary_search(names.begin(), names.end(), wanted)) return host_name = wanted, true;
  for (const std::string& name : names)
    if (strcasecmp(name.c_str(), wanted.c_str()) == 0) return host_name = name, true;
  return false;
}

uint16_t DosFiles::resolveDosName(const std::string& dos_name, std::string& host_path) {
  std::string name = dos_name;
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (name.empty() || name.find('\0') != std::string::npos) return dos::kFileNotFound;
  if (name.size() >= 2 && name[1] == ':') {
    if (name[0] != 'C' && name[0] != 'c') return dos::kPathNotFound;
    name = name.substr(2);
  }
  bool absolute = !name.empty() && (name[0] == '\\' || name[0] == '/');
  if (!absolute && current_dir_.empty()) return dos::kPathNotFound;
  std::string dir = absolute ? "/" : current_dir_;
  std::vector<std::string> parts = splitComponents(name);
  for (size_t i = 0; i < parts.size(); ++i) {
    bool last = i + 1 == parts.size();
    const std::string& part = parts[i];
    if (part == ".") continue;
    if (part == "..") {
      dir = parentOf(dir);
      continue;
    }
    std::string found;
    if (!findEntry(dir, part, found)) return last ? dos::kFileNotFound : dos::kPathNotFound;
    dir = joinPath(dir, found);
    if (!last && !isDirectory(dir)) return dos::kPathNotFound;
  }
  host_path = dir;
  return dos::kOk;
}

uint16_t DosFiles::dosPathOf(const std::string& host_path, std::string& dos_path) {
  if (host_path.empty() || host_path[0] != '/') return dos::kPathNotFound;
  std::vector<std::string> parts;
  for (size_t at = 0; at < host_path.size();) {
    // With no slash left find gives npos, which the minimum turns into the string's length, so
    // this part is the last.
    const size_t end = std::min(host_path.find('/', at), host_path.size());
    const std::string part = host_path.substr(at, end - at);
    // Removed before any lookup, and without effect at the root: /a/../../b becomes /b.
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = end + 1;
  }
  std::string dir = "/", path = "C:";
  for (size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    const Listing* listing = listDirectory(dir);
    // Without a listing the iterator is a mere placeholder; the next test checks listing first and
    // so does not compare it.
    const auto found = listing ? listing->dos_names.find(parts[i]) : ShortNames::const_iterator{};
    if (!listing || found == listing->dos_names.end()) return last ? dos::kFileNotFound : dos::kPathNotFound;
    path += "\\" + found->second;
    dir = joinPath(dir, parts[i]);
  }
  dos_path = parts.empty() ? path + "\\" : path;
  return dos::kOk;
}

DosFiles::DosFiles() {
  if (processDirectory(current_dir_)) current_fd_ = ::open(".", kDirectoryHandle);
  if (current_fd_ < 0) current_dir_.clear();
}

DosFiles::~DosFiles() {
  closeAll();
  if (current_fd_ >= 0) ::close(current_fd_);
}

uint16_t DosFiles::open(const std::string& dos_name, uint16_t& handle) {
  std::string path;
  if (uint16_t error = resolveDosName(dos_name, path)) return error;
  if (int(open_.size()) >= kMaxOpenFiles) return dos::kTooManyOpenFiles;
  // Non-blocking, so that a FIFO or device under the name cannot hang the
  // player; only regular files are opened.
  const HostName at = reach(path);
  int fd = openat(at.dir_fd, at.name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return dos::kAccessDenied;
  struct stat st;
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
  // One host read may give fewer bytes than asked; going on until count or the end of the file
  // means a short result with kOk marks the end.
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
  // A size beyond 32 bits is reported as 4294967295; the bare cast would wrap it to a small
  // number.
  bytes = uint32_t(std::min<uint64_t>(uint64_t(st.st_size), 0xFFFFFFFFu));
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

uint16_t DosFiles::findFirst(const std::string& pattern, uint16_t attributes) {
  search_.clear();
  search_next_ = 0;
  size_t split = pattern.find_last_of("\\/");
  if (split == std::string::npos && pattern.size() >= 2 && pattern[1] == ':') split = 1;
  const std::string dir_part = split == std::string::npos ? "" : pattern.substr(0, split + 1);
  const std::string name_part = split == std::string::npos ? pattern : pattern.substr(split + 1);
  std::string dir = current_dir_;
  if (dir_part.empty() ? dir.empty() : resolveDosName(dir_part, dir) != dos::kOk) return dos::kPathNotFound;
  if (!isDirectory(dir)) return dos::kPathNotFound;

  const std::string pattern_block = blockForm(name_part);
  const uint8_t excluded = uint8_t((dos::kHidden | dos::kSystem | dos::kDirectory) & ~attributes);
  const HostName dir_at = reach(dir);
  const int dir_fd = openat(dir_at.dir_fd, dir_at.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const uid_t euid = geteuid();
  const gid_t egid = getegid();
  // Relative to the directory when it can be opened: no path walk per entry.
  auto add = [&](const std::string& dos_name, const std::string& name_in_dir) {
    if (!matchesPattern(dos_name, pattern_block)) return;
    // Links are followed: a broken or looping one fails here and is not
    // listed.
    struct stat st;
    const HostName entry_at = dir_fd >= 0 ? HostName{dir_fd, name_in_dir} : reach(joinPath(dir, name_in_dir));
    if (fstatat(entry_at.dir_fd, entry_at.name.c_str(), &st, 0) != 0) return;
    Found f;
    f.dos_name = dos_name;
    if (S_ISDIR(st.st_mode)) {
      f.attribute = dos::kDirectory;
    } else if (S_ISREG(st.st_mode)) {
      f.attribute = dos::kArchive | (writable(st, euid, egid) ? 0 : dos::kReadOnly);
      f.size_bytes = uint32_t(std::min<uint64_t>(uint64_t(st.st_size), 0xFFFFFFFFu));
    } else {
      return;
    }
    if (f.attribute & excluded) return;
    dosDateTime(st.st_mtime, f.date, f.time);
    search_.push_back(std::move(f));
  };

  add(".", ".");
  add("..", dir == "/" ? "." : "..");
  // An unreadable directory still lists its dot entries, so the way back
  // up is always there.
  if (const Listing* listing = listDirectory(dir))
    for (const std::string& name : listing->host_names) add(listing->dos_names.at(name), name);
  if (dir_fd >= 0) ::close(dir_fd);

  if (search_.empty())
    return name_part.find_first_of("*?") == std::string::npos ? dos::kFileNotFound : dos::kNoMoreFiles;
  return findNext();
}

uint16_t DosFiles::findNext() {
  if (search_next_ >= search_.size()) return dos::kNoMoreFiles;
  fillDta(search_[search_next_++]);
  return dos::kOk;
}

void DosFiles::fillDta(const Found& entry) {
  // Cleared through the end of the name field, so a short name leaves nothing of a longer one
  // before it.
  std::fill(dta_.begin(), dta_.begin() + dos::kDtaName + dos::kDtaNameBytes, uint8_t(0));
  dta_[dos::kDtaAttribute] = entry.attribute;
  putWord(&dta_[dos::kDtaTime], entry.time);
  putWord(&dta_[dos::kDtaDate], entry.date);
  putWord(&dta_[dos::kDtaSize], uint16_t(entry.size_bytes & 0xFFFF));
  // The size is stored as two words, low one first: 100000 bytes, 0x186A0, become 0x86A0 and 1.
  putWord(&dta_[dos::kDtaSize + 2], uint16_t(entry.size_bytes >> 16));
  // Twelve characters are a full 8.3 name: eight, the dot and three.
  std::copy(entry.dos_name.begin(), entry.dos_name.begin() + long(std::min<size_t>(entry.dos_name.size(), 12)),
            dta_.begin() + dos::kDtaName);
}

uint16_t DosFiles::currentDirectory(uint8_t drive, std::string& path) {
  if (drive != 0 && drive != dos::kDriveC + 1) return dos::kInvalidDrive;
  if (current_dir_.empty()) return dos::kPathNotFound;
  path.clear();
  std::string dir = "/";
  for (const std::string& component : splitComponents(current_dir_)) {
    const Listing* listing = listDirectory(dir);
    std::string dos_name;
    if (listing && listing->dos_names.count(component))
      dos_name = listing->dos_names.at(component);
    else
      dos_name = assignShortNames({component}).at(component);
    if (!path.empty()) path += '\\';
    path += dos_name;
    dir = joinPath(dir, component);
  }
  return dos::kOk;
}

uint16_t DosFiles::changeDirectory(const std::string& dos_name) {
  std::string dir;
  if (resolveDosName(dos_name, dir) != dos::kOk || !isDirectory(dir)) return dos::kPathNotFound;
  // As chdir would: a directory without the right to search it cannot be
  // entered.
  const HostName at = reach(dir);
  if (faccessat(at.dir_fd, at.name.c_str(), X_OK, 0) != 0) return dos::kAccessDenied;
  const int fd = openat(at.dir_fd, at.name.c_str(), kDirectoryHandle);
  if (fd < 0) return dos::kAccessDenied;
  // Through a link, the directory is where the link leads, as the host
  // names a current directory; a path too long to resolve stays as given.
  if (dir.size() < PATH_MAX)
    if (std::unique_ptr<char, decltype(&std::free)> real(realpath(dir.c_str(), nullptr), &std::free); real)
      dir = real.get();
  if (current_fd_ >= 0) ::close(current_fd_);
  current_fd_ = fd;
  current_dir_ = dir;
  return dos::kOk;
}

}  // namespace vorsel
