// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tools/compose/command_options.h"

#include <functional>
#include <iterator>

namespace vorsel::compose {

namespace {

// Empty: taken; a reason stops the reading.
using Apply = std::function<std::string(ComposeRequest&, const std::string& value)>;

struct ComposeOption {
  options::Option option;
  Apply apply;
};

// The help is the usage's lines, so no option has a line of its own here.
// An option acting at once stops the reading with this mark.
const std::string kStop = "\x01";
const ComposeOption kComposeOptions[] = {
    {{"-o", "FILE", ""},
     [](ComposeRequest& r, const std::string& value) {
       // One output: of two, the first would be silently dropped.
       if (!r.output.empty()) return std::string("-o is given twice; give one output");
       return r.output = value, std::string();
     }},
    {{"--decompile", "", ""}, [](ComposeRequest& r, const std::string&) { return r.decompile = true, std::string(); }},
    {{"--timeline", "", ""}, [](ComposeRequest& r, const std::string&) { return r.timeline = true, std::string(); }},
    {{"--patches", "", ""},
     [](ComposeRequest& r, const std::string&) { return r.at_once = ComposeRequest::AtOnce::kPatches, kStop; }},
    {{"--help", "", ""},
     [](ComposeRequest& r, const std::string&) { return r.at_once = ComposeRequest::AtOnce::kHelp, kStop; }},
    {{"-h", "", ""}, [](ComposeRequest& r, const std::string&) { return r.at_once = ComposeRequest::AtOnce::kHelp, kStop; }},
    {{"--version", "", ""},
     [](ComposeRequest& r, const std::string&) { return r.at_once = ComposeRequest::AtOnce::kVersion, kStop; }},
};

const std::vector<const options::Option*>& composeOptions() {
  static const std::vector<const options::Option*> list = options::optionsOf(kComposeOptions);
  return list;
}

}  // namespace

std::span<const options::Option* const> composeOptionTable() { return composeOptions(); }

std::string composeUsage(const char* midi_usage) {
  return std::string("usage: vorsel-compose SCORE [-o SONG.VSL]\n"
                     "       vorsel-compose --decompile SONG.VSL [-o SCORE]\n"
                     "       vorsel-compose --timeline SCORE\n"
                     "       vorsel-compose --patches\n") +
         midi_usage + "       vorsel-compose --help | -h | --version\n";
}

bool readComposeCommand(const std::vector<std::string>& args, ComposeRequest& request, std::string& error) {
  // Any word beginning with '-' is an option: no "--", no "NAME=VALUE".
  const options::Spelling spelling{"-", false, false};
  std::vector<std::string> words;
  error.clear();
  const auto apply = [&](size_t index, const std::string& value) { return kComposeOptions[index].apply(request, value); };
  const bool read = options::readWords(composeOptions(), spelling, args, nullptr, apply, words, error);
  if (!words.empty()) request.input = words.front();
  // As where it is met: a second plain word before it is already an error.
  if (!read && error == kStop) return error.clear(), words.size() <= 1;
  // An unknown option, or one without its value: the usage says it.
  if (!read) {
    if (error.rfind("unknown option ", 0) == 0 || error.rfind("option ", 0) == 0) error.clear();
    return false;
  }
  return words.size() == 1;
}

}  // namespace vorsel::compose
