// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The state of file selection: the directory scanner's search, the last
// entry it found, the name tables' counts, the filter and path, and the
// open-file dialog's scroll positions, selections and double-click memory.
// FileList and DirList themselves are in Program.
#include <cstdint>
#include <string>

namespace vorsel {

// What nextEntry found: on a failed search call, attribute holds the DOS
// error code, date and time read zero and size keeps its last value.
struct DirEntryInfo {
  int16_t attribute = 0;
  std::string date = "00-00-0000";  // MM-DD-YYYY
  std::string time = "00:00:00";    // HH:MM:SS
  double size = 0.0;
};

constexpr int16_t kSearchNotStarted = -1;

struct FilesState {
  // The scanner: one search at a time.
  std::string searchPattern;  // NUL-terminated for DOS
  uint16_t searchMask = 0;
  int16_t SearchState = kSearchNotStarted;
  const uint8_t* dta = nullptr;  // the disk transfer area, fetched by beginScan
  DirEntryInfo entryInfo;

  int16_t FileCount = 0, DirCount = 0;
  std::string ExtFilter = "   ";               // 3 characters
  std::string CurrentPath = std::string(40, ' ');  // 40 characters

  // The open-file dialog; kept between openings.
  int16_t FileTop = 1, DirTop = 1;
  int16_t SelectedFile = 0, SelectedDir = 0;
  int16_t ClickArmed = 0;  // -1 once a first click on a list has been seen
  float ClickDeadline = 0.0f;
};

}  // namespace vorsel
