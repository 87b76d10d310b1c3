// SPDX-License-Identifier: LGPL-2.1-or-later
#include "options/option_parser.h"

#include <algorithm>

namespace vorsel::options {

// Walks the arguments once, left to right, and passes options to the callbacks by their index in
// the table. The first error ends the walk, with the words collected and the callbacks made so far
// left standing. met may be empty, but given must hold a function. The help text is built from the
// same kind of table.
bool readWords(std::span<const Option* const> options, const Spelling& spelling, const std::vector<std::string>& args,
               const Met& met, const Given& given, std::vector<std::string>& words, std::string& error) {
  bool options_ended = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An option of the table spelled without the prefix ("-h") is one as a whole word.
    const auto named = [&](const Option* option) { return option->name == arg; };
    // With the prefix "--", a listed "-o" is found here, but "-o=x" equals no name and becomes a
    // plain word.
    const bool short_option = std::find_if(options.begin(), options.end(), named) != options.end();
    if (options_ended || (!short_option && arg.compare(0, spelling.prefix.size(), spelling.prefix) != 0)) {
      words.push_back(arg);
      continue;
    }
    if (spelling.double_dash_ends && arg == "--") {
      options_ended = true;
      continue;
    }
    std::string name = arg, value;
    bool inline_value = false;
    // Splits at the first '=', so "--out=a=b" gives "a=b"; the flag tells "--out=" from no value
    // at all.
    if (size_t eq = arg.find('='); spelling.inline_values && eq != std::string::npos)
      name = arg.substr(0, eq), value = arg.substr(eq + 1), inline_value = true;
    size_t index = 0;
    while (index < options.size() && options[index]->name != name) ++index;
    if (index == options.size()) return error = "unknown option " + name, false;
    if (std::string reason = met ? met(index) : ""; !reason.empty()) return error = reason, false;
    if (options[index]->value.empty()) {
      if (inline_value) return error = "option " + name + " takes no value", false;
    } else if (!inline_value) {
      if (i + 1 >= args.size()) return error = "option " + name + " needs a value", false;
      // The next word is the value whatever it looks like, even "--".
      value = args[++i];
    }
    if (std::string reason = given(index, value); !reason.empty()) return error = reason, false;
  }
  return true;
}

std::string helpLines(std::span<const Option* const> options, size_t width) {
  std::string text;
  for (const Option* option : options) {
    if (option->help.empty()) continue;
    std::string left(option->shown);
    if (left.empty()) left = std::string(option->name) + (option->value.empty() ? "" : " " + std::string(option->value));
    // At width 20, a left column of 11 characters is padded to 20, and one of 19 grows to 21.
    left.resize(std::max(left.size() + 2, width), ' ');
    text += "  " + left + std::string(option->help) + "\n";
  }
  return text;
}

}  // namespace vorsel::options
