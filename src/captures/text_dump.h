// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// Text dumps: the 80x25 text screen as 25 lines of its characters in UTF-8, a
// blank line, then 25 lines of its attributes, each as two upper-case hex
// digits (background * 16 + foreground) without separators.
#include <string>

#include "machine/cp437.h"
#include "machine/vga.h"

namespace vorsel {

std::string textDump(const Vga& vga);
bool writeTextDump(const std::string& path, const Vga& vga, std::string& error);

// The fatal-error screen's lines, for whoever reads the run's stderr:
// trailing blanks and blank rows at the end left out.
void reportTextScreen(const Vga& vga);


}  // namespace vorsel
