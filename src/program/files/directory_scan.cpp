// SPDX-License-Identifier: LGPL-2.1-or-later
#include "files/directory_scan.h"

#include <algorithm>

namespace vorsel {

namespace {

// Lists the current directory into two fixed-size name tables. scanDirectory sets up a search with
// beginScan, pulls names from nextEntry until an empty one comes back, then stores the counts in
// entry 0 of each table, where sortNameList reads them. The pattern, mask and progress of the
// search live in p.files, so a new beginScan replaces the running search.
constexpr uint8_t kLowSixBits = 0x3F;
constexpr uint8_t kReadOnlyBit = 1, kDirectoryBit = 16, kArchiveBit = 32;
constexpr uint16_t kAllEntries = 255;  // the search attributes of find-first

const std::string kBlankEntry(kNameChars, ' ');

std::string padded(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

std::string twoDigits(int value) {
  std::string digits = std::to_string(value);
  return digits.size() == 1 ? "0" + digits : digits;
}

// The count as the original printed a number: the sign position (a blank)
// before the digits.
std::string countEntry(int16_t count) { return padded(" " + std::to_string(count), kNameChars); }

// Reads back what countEntry wrote: blanks are skipped and digits taken up to the first other
// character. An all-blank entry gives 0, because the search for a non-blank returns npos and the
// loop never starts.
int16_t countOf(const std::string& entry) {
  int value = 0;
  size_t i = entry.find_first_not_of(' ');
  for (; i < entry.size() && entry[i] >= '0' && entry[i] <= '9'; ++i) value = value * 10 + (entry[i] - '0');
  return int16_t(value);
}

// One matching test is enough. The last one passes every entry when the mask names none of the six
// attribute bits, so mask 512 also lets a directory (attribute 16) through, and scanDirectory
// needs that to fill DirList.
bool passesMask(uint8_t a, uint16_t m) {
  const uint8_t low = a & kLowSixBits;
  if ((m & kMaskPlainFiles) && (low & ~(kReadOnlyBit | kArchiveBit)) == 0) return true;
  if ((m & kMaskNoAttributes) && low == 0) return true;
  if (low & m) return true;
  return (m & kLowSixBits) == 0;
}

// Low byte first: the bytes 0x34, 0x12 give 0x1234.
uint16_t wordAt(const uint8_t* dta, int offset) { return uint16_t(dta[offset] | (dta[offset + 1] << 8)); }

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// The dialog never shows entry 1 and takes entry 2 for the way up. A name
// that sorts before the dot (! # $ % & ' ( ) -) would push the dots down:
// that directory could not be reached and Tab, Enter would not go up. The
// dots go first; the other names keep their order.
void dotEntriesFirst(NameList& table, int16_t count) {
  const std::string dot = padded(".", kNameChars), dot_dot = padded("..", kNameChars);
  // Entry 0 holds the count, so the range starts at entry 1.
  std::stable_partition(table.begin() + 1, table.begin() + 1 + count,
                        [&](const std::string& e) { return e == dot || e == dot_dot; });
}

}  // namespace

bool isBlankEntry(const std::string& entry) { return entry.find_first_not_of(' ') == std::string::npos; }

std::string entryAt(const NameList& table, int index) {
  return index >= 0 && index < int(table.size()) ? table[size_t(index)] : kBlankEntry;
}

void beginScan(Program& p, const std::string& pattern, uint16_t mask) {
  p.files.searchPattern = pattern + '\0';
  p.files.searchMask = mask;
  // Makes the next nextEntry call start with findFirst instead of findNext.
  p.files.SearchState = kSearchNotStarted;
  p.files.dta = p.pc.dos().diskTransferArea();
}

std::string nextEntry(Program& p) {
  FilesState& f = p.files;
  DosServices& dos = p.pc.dos();
  uint16_t error;
  if (f.SearchState == kSearchNotStarted) {
    error = dos.findFirst(f.searchPattern.substr(0, f.searchPattern.find('\0')), kAllEntries);
    f.SearchState = 0;
  } else {
    error = dos.findNext();
  }
  DirEntryInfo& info = f.entryInfo;
  for (;;) {
    if (error != dos::kOk) {
      info.attribute = int16_t(error);
      info.date = "00-00-0000";
      info.time = "00:00:00";
      return "";
    }
    if (passesMask(f.dta[dos::kDtaAttribute], f.searchMask)) break;
    error = dos.findNext();
  }
  const uint8_t* dta = f.dta;
  std::string name;
  for (int i = 0; i < dos::kDtaNameBytes && dta[dos::kDtaName + i] != 0; ++i) name += char(dta[dos::kDtaName + i]);
  info.attribute = dta[dos::kDtaAttribute];
  const uint16_t date = wordAt(dta, dos::kDtaDate), time = wordAt(dta, dos::kDtaTime);
  // The date packs years since 1980, month and day into 7, 4 and 5 bits: 7269 gives 14, 3 and 5,
  // written 03-05-1994.
  info.date = twoDigits((date >> 5) & 15) + "-" + twoDigits(date & 31) + "-" + std::to_string((date >> 9) + 1980);
  // Seconds are stored halved, so a stored 29 reads as 58.
  info.time = twoDigits(time >> 11) + ":" + twoDigits((time >> 5) & 63) + ":" + twoDigits((time & 31) * 2);
  info.size = double(uint32_t(wordAt(dta, dos::kDtaSize)) | uint32_t(wordAt(dta, dos::kDtaSize + 2)) << 16);
  return name;
}

int16_t getCurrentDrive(Program& p) { return p.pc.dos().currentDrive(); }

std::string getCurrentDirectory(Program& p, int16_t drive) {
  std::string path;
  // The DOS call counts drives from 1, while drive here counts from 0.
  if (p.pc.dos().currentDirectory(uint8_t(drive + 1), path) != dos::kOk) return "";
  return path.empty() || path[0] != '\\' ? "\\" + path : path;
}

void scanDirectory(Program& p) {
  FilesState& f = p.files;
  f.FileTop = 1;
  f.DirTop = 1;
  std::fill(p.FileList.begin() + 1, p.FileList.end(), kBlankEntry);
  std::fill(p.DirList.begin() + 1, p.DirList.end(), kBlankEntry);

  const int16_t drive = getCurrentDrive(p);
  std::string path = std::string(1, char('A' + drive)) + ":" + getCurrentDirectory(p, drive);
  // Only the displayed path is cut to 40 characters; the search below uses the full one.
  f.CurrentPath = padded(path, kCurrentPathChars);
  // A root path already ends in a backslash, so none is added there.
  if (path.back() != '\\') path += '\\';
  beginScan(p, path + "*.*", kMaskPlainFiles);

  int16_t files = 0, directories = 0;
  for (;;) {
    std::string name = nextEntry(p);
    DirEntryInfo info = f.entryInfo;
    if (name.empty()) break;
    // SONG.VSL gives VSL; a name shorter than three characters is taken whole.
    const std::string ending = name.substr(name.size() - std::min<size_t>(name.size(), 3));
    // Names past the tables' capacity are dropped.
    if ((info.attribute & kArchiveBit) && (ending == f.ExtFilter || f.ExtFilter == "   ") && files < kMaxFiles)
      p.FileList[size_t(++files)] = padded(name, kNameChars);
    if ((info.attribute & kDirectoryBit) && directories < kMaxDirectories)
      p.DirList[size_t(++directories)] = padded(name, kNameChars);
  }
  f.FileCount = files;
  f.DirCount = directories;
  // The counts must be stored before the sorts, which take their range from entry 0.
  p.FileList[0] = countEntry(files);
  p.DirList[0] = countEntry(directories);
  sortNameList(p.FileList);
  sortNameList(p.DirList);
  // Must follow the sort, which would otherwise move the dots again.
  dotEntriesFirst(p.DirList, directories);
}

// A pass sort that shrinks each pass and stops after a pass without a swap.
void sortNameList(NameList& table) {
  // n is the last index compared with its right neighbour: five names give 4, and an empty table
  // gives -1, so no pair is touched. The clamp keeps j + 1 inside the table.
  int n = std::min(int(countOf(table[0])), int(table.size()) - 1) - 1;
  bool swapped;
  do {
    swapped = false;
    for (int j = 1; j <= n; ++j) {
      const std::string &a = table[size_t(j)], &b = table[size_t(j + 1)];
      const size_t length = std::min({size_t(kNameChars), a.size(), b.size()});
      size_t k = 0;
      while (k < length && upper(a[k]) == upper(b[k])) ++k;
      // Only a strictly smaller name moves forward, so equal names never swap and the loop can
      // end. The unsigned comparison puts characters above 127 after the ASCII ones.
      if (k < length && (unsigned char)upper(b[k]) < (unsigned char)upper(a[k])) {
        std::swap(table[size_t(j)], table[size_t(j + 1)]);
        swapped = true;
      }
    }
    // Each pass carries the largest remaining name to the end, so the next can stop one pair
    // earlier.
    --n;
  } while (swapped);
}

}  // namespace vorsel
