// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once
// The command interpreter: the user's shell on a pseudo-terminal of 80x25,
// drawn on the VGA's text screen, with the machine's keyboard forwarded to
// it, until it ends.
#include <functional>
#include <string>

namespace vorsel {

class Vga;

// The user's $SHELL, else /bin/sh.
std::string userShellPath();

enum class ShellOutcome { Ended, CouldNotStart };

// Runs the program at shell_path (as a path, searched on PATH when it has no
// slash; never re-parsed by a shell) interactively, in the program's
// environment, in the directory of directory_fd (the process's current
// directory when -1: the machine's DOS current directory is its own), until
// it ends or the user types EXIT
// (in any letter case) on its command line. read_key gives the next DOS key
// code or -1, and ends one pass of the machine each time. A shell that cannot
// be started is reported on the text screen, and a key is awaited. The shell
// is always reaped before this returns, also when read_key throws.
ShellOutcome runShellOnTextScreen(Vga& vga, const std::function<int()>& read_key, const std::string& shell_path,
                                  int directory_fd = -1);

// The same screen as a shell that cannot start, for one the machine was not
// allowed to start: the failure's text with shell_path and why, then a key
// awaited.
ShellOutcome refuseShellOnTextScreen(Vga& vga, const std::function<int()>& read_key, const std::string& shell_path,
                                     const std::string& why);

}  // namespace vorsel
