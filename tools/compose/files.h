// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The compiler's own files: what it reads whole, and what it writes without
// putting any file of the user's at risk.
#include <string>
#include <string_view>
#include <vector>

namespace vorsel::compose {

// The whole of a file; false when it cannot be read (or is a directory).
bool readFile(const std::string& path, std::string& out);

// Why path cannot be an output, before any work: it holds something other
// than a regular file (a device, a FIFO, a socket, a directory or a link).
// Empty when it can.
std::string outputProblem(const std::string& path);

// Writes through the player's output layer (captures/output_file.h): a new
// file beside the target, renamed over it only when every byte is on the
// disk. A name that holds anything but a regular file is refused, never
// replaced or followed. A failure removes only that new file and says why in
// error ("PATH: reason").
bool replaceFile(const std::string& path, std::string_view bytes, std::string& error);

// The same for a set of files: each renamed over its target only when every
// byte of every one of them is on the disk, so that a failure leaves all the
// targets as they were.
struct FileToWrite {
  std::string path;
  std::string_view bytes;
};
bool replaceFiles(const std::vector<FileToWrite>& files, std::string& error);

// Whether two paths name one existing file (by device and inode).
bool sameFile(const std::string& a, const std::string& b);

}  // namespace vorsel::compose
