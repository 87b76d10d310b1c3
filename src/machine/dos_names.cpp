// SPDX-License-Identifier: LGPL-2.1-or-later
#include "machine/dos_names.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <unordered_set>

namespace vorsel {

namespace {

constexpr size_t kBaseChars = 8, kExtensionChars = 3;

// Letters, digits and the punctuation DOS accepts in a name. Bytes from 128
// up are refused too: host names are UTF-8, and their bytes would show as
// unrelated code page 437 glyphs.
bool allowedInShortName(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'()-@^_`{}~").find(char(c)) != std::string_view::npos;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

std::string upperCased(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = upper(c);
  return out;
}

bool allAllowed(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return allowedInShortName((unsigned char)c); });
}

// What an alias is made of: the base and extension with blanks (and the
// base's dots) dropped, the rest upper-cased, disallowed characters as '_'.
struct Basis {
  std::string base, extension;
};

void appendMapped(std::string& out, std::string_view part, size_t limit, bool drop_dots) {
  for (char c : part) {
    if (out.size() == limit) return;
    if (c == ' ' || (drop_dots && c == '.')) continue;
    out += allowedInShortName((unsigned char)c) ? upper(c) : '_';
  }
}

Basis basisOf(std::string_view name) {
  size_t first = name.find_first_not_of('.');
  name = first == std::string_view::npos ? std::string_view() : name.substr(first);
  size_t dot = name.rfind('.');
  Basis b;
  if (dot != std::string_view::npos) appendMapped(b.extension, name.substr(dot + 1), kExtensionChars, false);
  appendMapped(b.base, name.substr(0, dot), kBaseChars, true);
  if (b.base.empty()) b.base = "_";
  return b;
}

// "~" and the number: decimal while at least one character of the base
// still fits beside it (up to 999999), then in base 36, which reaches every
// 32-bit number within the eight characters.
std::string tailOf(uint32_t number) {
  if (number < 1000000) return "~" + std::to_string(number);
  std::string digits;
  for (; number != 0; number /= 36) digits.insert(digits.begin(), "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[number % 36]);
  return "~" + digits;
}

std::string aliasOf(const Basis& b, uint32_t number) {
  const std::string tail = tailOf(number);
  std::string alias = b.base.substr(0, kBaseChars - tail.size()) + tail;
  if (!b.extension.empty()) alias += "." + b.extension;
  return alias;
}

bool isShortNameForm(const std::string& name) { return fitsShortName(name) && upperCased(name) == name; }

}  // namespace

std::string aliasFor(std::string_view host_name, uint32_t number) { return aliasOf(basisOf(host_name), number); }

bool fitsShortName(std::string_view name) {
  size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  if (base.empty() || base.size() > kBaseChars || !allAllowed(base)) return false;
  if (dot == std::string_view::npos) return true;
  std::string_view extension = name.substr(dot + 1);
  return !extension.empty() && extension.size() <= kExtensionChars && allAllowed(extension);
}

ShortNames assignShortNames(const std::vector<std::string>& host_names, const ShortNames& previous) {
  std::vector<size_t> order(host_names.size());
  std::iota(order.begin(), order.end(), size_t(0));
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return host_names[a] < host_names[b]; });

  ShortNames names;
  std::unordered_set<std::string> used;
  names.reserve(host_names.size());
  used.reserve(host_names.size());
  std::vector<size_t> unnamed;
  auto claim = [&](size_t i, const std::string& dos_name) {
    if (names.count(host_names[i]) || !used.insert(dos_name).second) return false;
    names.emplace(host_names[i], dos_name);
    return true;
  };

  for (size_t i : order) {
    auto kept = previous.find(host_names[i]);
    if (kept != previous.end() && isShortNameForm(kept->second)) claim(i, kept->second);
  }
  for (size_t i : order)
    if (!names.count(host_names[i]) && fitsShortName(host_names[i])) claim(i, upperCased(host_names[i]));

  // Each basis resumes its numbering where it left off: every lower number
  // is taken already, so the numbers stay the lowest free ones.
  std::unordered_map<std::string, uint32_t> next_number;
  for (size_t i : order) {
    if (names.count(host_names[i])) continue;
    Basis b = basisOf(host_names[i]);
    uint32_t& number = next_number.try_emplace(b.base + "." + b.extension, 1u).first->second;
    while (!claim(i, aliasOf(b, number))) ++number;
    ++number;
  }
  return names;
}

}  // namespace vorsel
