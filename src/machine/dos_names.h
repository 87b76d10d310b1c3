// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// DOS (8.3) names for the entries of a host directory. A host name that
// already fits 8.3 is shown upper-cased; every other name gets a VFAT-style
// alias: up to six characters of the base, "~", a number, and up to three
// characters of the extension (LONGNA~1.VSL). From the millionth name on one
// basis the number is written in base 36 (LON~LFLS.VSL), so that every alias
// stays a valid 8.3 name however many names share it. Characters that DOS does not
// allow in a name become '_', blanks and the dots of the base are dropped.
//
// Pure functions, no file system access: the caller lists the directory.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vorsel {

// Host name -> DOS name, for the entries of one directory.
using ShortNames = std::unordered_map<std::string, std::string>;

// A name of one to eight characters, optionally a dot and one to three
// more, all of them allowed in a DOS name (letters of either case).
bool fitsShortName(std::string_view host_name);

// The DOS names of one directory's entries ("." and ".." excluded). Names
// that had a DOS name in previous keep it, as long as it is a valid one and
// no other entry kept it first, so aliases do not move while other entries
// come and go. The rest are given theirs in sorted order of the host
// names: first the fitting names that claim their own upper-cased form,
// then the aliases, each with the lowest free number. No two entries get
// the same DOS name; with an empty previous the result depends only on the
// set of names.
// The alias with the given number (from 1) of a host name.
std::string aliasFor(std::string_view host_name, uint32_t number);

ShortNames assignShortNames(const std::vector<std::string>& host_names, const ShortNames& previous = {});

}  // namespace vorsel
