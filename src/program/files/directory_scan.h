// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The directory scanner: the current directory of the current drive listed
// through the DOS directory search into FileList (song files) and DirList
// (directories), both sorted without regard to case, and CurrentPath.
#include <cstdint>
#include <string>

#include "state/program.h"

namespace vorsel {

constexpr int kNameChars = 12;        // the 8.3 form
constexpr int kCurrentPathChars = 40;

// Masks of beginScan beyond the six attribute bits.
constexpr uint16_t kMaskPlainFiles = 512;  // read-only and archive only, or nothing
constexpr uint16_t kMaskNoAttributes = 256;

// The search layer.
void beginScan(Program& p, const std::string& pattern, uint16_t mask);
std::string nextEntry(Program& p);  // empty when the search ends; fills p.files.entryInfo
int16_t getCurrentDrive(Program& p);  // 0 = A
std::string getCurrentDirectory(Program& p, int16_t drive);  // led by "\", empty on failure

// The dialog's use of it.
void scanDirectory(Program& p);
void sortNameList(NameList& table);  // entries 1 to the count in entry 0

// A 12-character entry that holds no name.
bool isBlankEntry(const std::string& entry);
// Entry index of the table, or a blank entry for an index outside it.
std::string entryAt(const NameList& table, int index);

}  // namespace vorsel
