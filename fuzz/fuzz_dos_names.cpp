// SPDX-License-Identifier: LGPL-2.1-or-later
// Alias generation over any set of host names, with or without the names a
// previous scan gave: every entry gets a valid, unique DOS name; names that
// fit keep their own form; a scan of the same names keeps every alias.
//
// Input: host names one a line; after an empty line, DOS names that a
// previous scan is taken to have given, paired with the host names in turn.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "machine/dos_names.h"

using namespace vorsel;

namespace {

bool validDosName(const std::string& name) {
  return fitsShortName(name) &&
         std::none_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

std::string upperCased(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

void checkAssignment(const std::vector<std::string>& hosts, const ShortNames& previous, const ShortNames& names) {
  FUZZ_CHECK(names.size() == hosts.size(), "one DOS name an entry");
  std::set<std::string> seen;
  for (const std::string& h : hosts) {
    auto it = names.find(h);
    FUZZ_CHECK(it != names.end(), "every entry named");
    FUZZ_CHECK(validDosName(it->second), "a valid upper-case 8.3 name");
    FUZZ_CHECK(seen.insert(it->second).second, "no two entries share a DOS name");
    auto kept = previous.find(h);
    if (kept == previous.end() || !validDosName(kept->second)) {
      if (!fitsShortName(h)) FUZZ_CHECK(it->second.find('~') != std::string::npos, "a long name gets an alias");
    }
  }
  // A previous name that is valid and wanted by no earlier entry is kept.
  std::set<std::string> claimed;
  std::vector<std::string> sorted = hosts;
  std::sort(sorted.begin(), sorted.end());
  for (const std::string& h : sorted) {
    auto kept = previous.find(h);
    if (kept == previous.end() || !validDosName(kept->second)) continue;
    if (claimed.insert(kept->second).second) FUZZ_CHECK(names.at(h) == kept->second, "a previous name is kept");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < size; ++i) {
    const char c = char(data[i]);
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (c != '/' && c != '\0') {  // never in a host name
      line += c;
    }
  }
  lines.push_back(line);

  std::vector<std::string> hosts, olds;
  bool in_previous = false;
  for (const std::string& l : lines) {
    if (l.empty()) {
      in_previous = true;
    } else if (in_previous) {
      olds.push_back(l);
    } else if (l != "." && l != ".." && std::find(hosts.begin(), hosts.end(), l) == hosts.end()) {
      hosts.push_back(l);
    }
    if (hosts.size() > 300) break;
  }

  const ShortNames fresh = assignShortNames(hosts);
  checkAssignment(hosts, {}, fresh);
  // Fitting names whose upper-case form no other fitting name shares get it.
  for (const std::string& h : hosts) {
    if (!fitsShortName(h)) continue;
    const bool shared = std::any_of(hosts.begin(), hosts.end(), [&](const std::string& o) {
      return o != h && fitsShortName(o) && upperCased(o) == upperCased(h);
    });
    if (!shared) FUZZ_CHECK(fresh.at(h) == upperCased(h), "a fitting name shows as itself");
  }
  // Only the set of names counts, not the order of the listing.
  std::vector<std::string> reversed(hosts.rbegin(), hosts.rend());
  FUZZ_CHECK(assignShortNames(reversed) == fresh, "independent of listing order");
  // An unchanged directory scanned again keeps every name.
  FUZZ_CHECK(assignShortNames(hosts, fresh) == fresh, "a rescan keeps the names");

  if (!hosts.empty()) {
    ShortNames previous;
    for (size_t i = 0; i < olds.size(); ++i) previous[hosts[i % hosts.size()]] = olds[i];
    const ShortNames names = assignShortNames(hosts, previous);
    checkAssignment(hosts, previous, names);
    FUZZ_CHECK(assignShortNames(hosts, names) == names, "a rescan keeps the names");
    // An entry leaves: the others keep theirs.
    std::vector<std::string> fewer(hosts.begin() + 1, hosts.end());
    const ShortNames after = assignShortNames(fewer, names);
    for (const std::string& h : fewer) FUZZ_CHECK(after.at(h) == names.at(h), "others keep theirs when one goes");
  }
  return 0;
}
