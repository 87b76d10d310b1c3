// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The small parser every command line of the tree is read with: a command
// keeps one table of its options (each a name, the name of its value and
// its line of --help), and that table drives the reading of its words, the
// usage errors and the help text.
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorsel::options {

struct Option {
  std::string_view name;   // "--seconds", "-o"
  std::string_view value;  // the value's name in the help ("S"); empty: the option takes none
  std::string_view help;   // its help line; empty: not listed (another option's line names it)
  std::string_view shown = {};  // the help's left column when not "NAME VALUE" ("--help, --version")
};

// How a command spells its options.
struct Spelling {
  std::string_view prefix = "--";  // a word beginning so is an option, and so is one naming an option whole
  bool inline_values = true;       // a value may follow the name after '=' ("--seconds=30")
  bool double_dash_ends = true;    // after the word "--" every word is a plain word
};

// What a command does with an option it meets: a non-empty text stops the
// reading with that reason. `met` is called as the option is met, before its
// value is read; `given` with its value (empty for an option without one).
using Met = std::function<std::string(size_t index)>;
using Given = std::function<std::string(size_t index, const std::string& value)>;

// Reads args against the options: the plain words go to words in their
// order. False with the reason: "unknown option NAME", "option NAME takes no
// value", "option NAME needs a value", or one of the callbacks'.
bool readWords(std::span<const Option* const> options, const Spelling& spelling, const std::vector<std::string>& args,
               const Met& met, const Given& given, std::vector<std::string>& words, std::string& error);

// The options' help lines: two blanks, "NAME VALUE" padded to `width`
// characters (and two blanks at least), the help.
std::string helpLines(std::span<const Option* const> options, size_t width = 20);

// The options of a table of entries that each hold an Option as `option`.
template <typename Table>
std::vector<const Option*> optionsOf(const Table& table) {
  std::vector<const Option*> options;
  for (const auto& entry : table) options.push_back(&entry.option);
  return options;
}

}  // namespace vorsel::options
