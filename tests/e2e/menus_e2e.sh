#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# The menus and a message box in a real window on a virtual X display: FILE
# held down to "Info" (sent while the program is stopped) and released, the
# box seen on the window, a key closes it, then FILE down to "Exit": the
# program ends by itself with status 0.
# Exit 77 (skipped) only when Xvfb is missing.
#   menus_e2e.sh VORSEL_BINARY SOURCE_DIR
set -u
vorsel=$(realpath "$1")

e2e_name=menus
e2e_tools="import convert"
. "$(dirname "$0")/common.sh"
cd "$work"

start_window menus

# Inside the Info box, clear of its texts: colour 5 (0,0,20) while the box
# shows, the view's colour 0 (0,0,29) otherwise.
view=$(colour 130 180)
# FILE held down to "Info" while the program is stopped, as a loaded machine
# may leave it: the move, the press and the move on come in one pass, and
# the press is still seen on FILE, where it was made.
kill -STOP "$pid"
to 50 10; press; to 50 70
kill -CONT "$pid"
within 10 colour_is 6 70 EB00EB && ok "a press that came with the moves around it opened FILE" ||
  fail "FILE, pressed and left while the program was stopped: Info did not light up"
release
within 10 colour_is_not 130 180 "$view" && ok "FILE, Info: the box shows ($view became $(pixel now $((130 * scale + scale / 2)) $((180 * scale + scale / 2))))" ||
  fail "FILE, Info: no box at (130,180), still $view"

xdotool windowfocus --sync "$wid"
xdotool key --window "$wid" x
within 10 colour_is 130 180 "$view" && ok "a key closes the box" ||
  fail "after a key (130,180) is $(pixel now $((130 * scale + scale / 2)) $((180 * scale + scale / 2))), not $view"

file_menu 85
finish 20
if [ "$status" = 124 ]; then
  fail "FILE, Exit: still running after 20 s"
else
  [ "$status" -eq 0 ] && ok "FILE, Exit: the program ends with status 0" || fail "FILE, Exit: status $status"
fi

[ $failures -eq 0 ] && echo "menus e2e: all passed" || echo "menus e2e: $failures failed"
exit $((failures != 0))
