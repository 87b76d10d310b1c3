// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// vorsel-compose's own command line (the MIDI commands' are in
// tools/midi/midi_cli.h): one table of its options, read with the parser
// every command line of the tree shares.
#include <span>
#include <string>
#include <vector>

#include "options/option_parser.h"

namespace vorsel::compose {

struct ComposeRequest {
  bool decompile = false, timeline = false;
  std::string input, output;
  // An option that acts where it is met, before the words after it are read.
  enum class AtOnce { kNone, kPatches, kHelp, kVersion } at_once = AtOnce::kNone;
};

// The words after the program's name. False when they are not understood:
// with a reason to print before the usage, or an empty one for the usage
// alone.
bool readComposeCommand(const std::vector<std::string>& args, ComposeRequest& request, std::string& error);

std::span<const options::Option* const> composeOptionTable();

// The usage, --help's text: the compiler's commands around the MIDI
// commands' lines.
std::string composeUsage(const char* midi_usage);

}  // namespace vorsel::compose
