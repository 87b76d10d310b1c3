// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// Before anything runs: no output of a run may replace one of its inputs
// (the song named on the command line, the script) or another output, and
// none may name something that is not a regular file. Files are compared as
// the file system knows them (device and inode, so a hard link or another
// spelling of the path is caught) and by name within one directory, without
// regard to case where an input is concerned, since the player finds its
// files that way.
#include <string>
#include <vector>

#include "frontends/command_line.h"
#include "frontends/headless/script.h"

namespace vorsel {

// Empty when the run's files are fine, else the usage error to report.
std::string outputConflict(const Options& options, const std::vector<ScriptEvent>& events);

}  // namespace vorsel
