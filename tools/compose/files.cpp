// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tools/compose/files.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "captures/output_file.h"

namespace vorsel::compose {

// Reads files whole, writes them through OutputFile and compares paths by identity. An output
// takes its final name only at commit, so an earlier failure leaves the target alone.
bool readFile(const std::string& path, std::string& out) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  out = text.str();
  // An empty file still succeeds with empty contents, because the failed insertion marks the
  // string stream and not this one.
  return !in.bad();
}

std::string outputProblem(const std::string& path) {
  const std::string why = unsuitableOutputReason(path);
  return why.empty() ? why : path + ": " + why;
}

bool replaceFile(const std::string& path, std::string_view bytes, std::string& error) {
  OutputFile file;
  if (!file.create(path, error)) return false;
  file.write(bytes.data(), bytes.size());
  return file.commit(error);
}

bool replaceFiles(const std::vector<FileToWrite>& files, std::string& error) {
  std::vector<OutputFile> outputs(files.size());
  for (size_t k = 0; k < files.size(); ++k) {
    if (!outputs[k].create(files[k].path, error)) return false;
    outputs[k].write(files[k].bytes.data(), files[k].bytes.size());
    // Every byte of every file on the disk before any takes its name.
    if (!outputs[k].flushToDisk(error)) return false;
  }
  // Starts only after every file has been created, written and flushed in the loop above.
  for (OutputFile& output : outputs)
    if (!output.commit(error)) return false;
  return true;
}

bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  // Inode numbers are unique only within one device, so both must match. A path that does not
  // exist matches nothing, not even itself.
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace vorsel::compose
