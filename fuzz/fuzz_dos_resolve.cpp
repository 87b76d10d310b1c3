// SPDX-License-Identifier: LGPL-2.1-or-later
// DOS name resolution and the directory search over a small fixed tree of
// awkward names: whatever the name or pattern, nothing outside the tree is
// reached by a relative name that stays inside it, a resolved name exists,
// the search fills the DTA with valid entries, and every name the search
// shows resolves to an entry of the kind it showed.
//
// Input: the first byte is the search's attribute mask, the rest the name.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/fuzz_support.h"
#include "machine/dos_files.h"

using namespace vorsel;
namespace fs = std::filesystem;

namespace {

struct Tree {
  Tree() {
    char pattern[] = "/tmp/vorsel-fuzz-tree-XXXXXX";
    root = mkdtemp(pattern);
    fs::path r = root;
    fs::create_directories(r / "a" / "b" / "c");
    fs::create_directories(r / "Sub Dir" / "Inner Directory");
    fs::create_directories(r / "X.VSL");
    fs::create_directories(r / "empty");
    for (const char* name : {"Long Song Name.vsl", "SHORT.VSL", "short.vsl", "name with spaces.txt",
                             "caf\xe9.vsl", "EXACTLY12.VSL", "a/b/Deep Song.VSL", "a/b/c/HERE.VSL",
                             "Sub Dir/Inner Directory/x.vsl", "..hidden", "trailing.", "many.dots.in.name"})
      std::ofstream(r / name) << "x";
    fs::create_symlink("SHORT.VSL", r / "link to file");
    fs::create_symlink("Sub Dir", r / "link to dir");
    fs::create_symlink("missing", r / "broken link");
    fs::create_symlink("loop", r / "loop");
    fs::create_symlink(".", r / "a" / "self");
    cwd = (r / "a" / "b" / "c").string();
    fs::current_path(cwd);
  }
  ~Tree() { fs::remove_all(root); }
  std::string root, cwd;
};

// How many levels above the current directory (three below the tree's
// root) the name's ".." components reach at their highest, as the resolver
// walks it; names that would leave the tree are not tried.
bool staysInTree(std::string name) {
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (name.size() >= 2 && name[1] == ':') return false;
  if (!name.empty() && (name[0] == '\\' || name[0] == '/')) return false;
  int depth = 3;
  std::string part;
  auto step = [&] {
    if (part == "..") --depth;
    else if (!part.empty() && part != ".") ++depth;
    part.clear();
    return depth >= 0;
  };
  for (char c : name) {
    if (c == '\\' || c == '/') {
      if (!step()) return false;
    } else {
      part += c;
    }
  }
  return step();
}

bool within(const std::string& path, const std::string& root) {
  return path.compare(0, root.size(), root) == 0 && (path.size() == root.size() || path[root.size()] == '/');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Tree tree;
  static DosFiles dos;
  if (size == 0) return 0;
  const uint16_t attributes = data[0];
  const std::string name(reinterpret_cast<const char*>(data + 1), size - 1);
  if (!staysInTree(name)) return 0;

  std::string host;
  const uint16_t resolved = dos.resolveDosName(name, host);
  FUZZ_CHECK(resolved == dos::kOk || resolved == dos::kFileNotFound || resolved == dos::kPathNotFound,
             "a DOS result");
  if (resolved == dos::kOk) {
    struct stat st;
    FUZZ_CHECK(within(host, tree.root), "a relative name stays in the tree");
    FUZZ_CHECK(lstat(host.c_str(), &st) == 0, "a resolved name exists");
  }

  const uint16_t found = dos.findFirst(name, attributes);
  FUZZ_CHECK(found == dos::kOk || found == dos::kFileNotFound || found == dos::kPathNotFound ||
                 found == dos::kNoMoreFiles,
             "a DOS search result");
  if (found != dos::kOk) return 0;
  size_t split = name.find_last_of("\\/");
  const std::string dir = split == std::string::npos ? "" : name.substr(0, split + 1);
  for (int n = 0; n < 64; ++n) {
    const uint8_t* dta = dos.diskTransferArea();
    const char* shown = reinterpret_cast<const char*>(dta + dos::kDtaName);
    const size_t length = strnlen(shown, dos::kDtaNameBytes);
    FUZZ_CHECK(length >= 1 && length <= 12, "a DTA name of 1 to 12 characters");
    const uint8_t attribute = dta[dos::kDtaAttribute];
    FUZZ_CHECK(attribute == dos::kDirectory || attribute == dos::kArchive ||
                   attribute == (dos::kArchive | dos::kReadOnly),
               "a directory or a file");
    if (attribute == dos::kDirectory) FUZZ_CHECK(attributes & dos::kDirectory, "directories only when asked for");
    const std::string entry(shown, length);
    if (entry != "." && entry != "..") {
      std::string path;
      FUZZ_CHECK(dos.resolveDosName(dir + entry, path) == dos::kOk, "a name the search shows resolves");
      struct stat st;
      FUZZ_CHECK(stat(path.c_str(), &st) == 0 && bool(S_ISDIR(st.st_mode)) == (attribute == dos::kDirectory),
                 "to an entry of the kind it showed");
    }
    if (dos.findNext() != dos::kOk) break;
  }
  return 0;
}
