#pragma once
// The compiler's own files: what it reads whole, and what it writes without
// putting any file of the user's at risk.
#include <string>
#include <string_view>

namespace vorsel::compose {

// The whole of a file; false when it cannot be read (or is a directory).
bool readFile(const std::string& path, std::string& out);

// Writes to a new file beside the target, created exclusively (so never
// through a link and never over a file of the user's), and renames it over
// the target only when complete: a link at the target is replaced, not
// followed. A failure removes only that new file and says why in error
// ("PATH: reason").
bool replaceFile(const std::string& path, std::string_view bytes, std::string& error);

// Whether two paths name one existing file (by device and inode).
bool sameFile(const std::string& a, const std::string& b);

}  // namespace vorsel::compose
