#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# "DOS Shell" in a real window on a virtual X display, typed with xdotool:
# a song playing, FILE held down to "DOS Shell" and released, the text
# screen; in bash, arrows, Backspace, Tab, Up (history) and Ctrl+C reach the
# shell (each command leaves a file behind); EXIT returns to the main screen
# with the shell reaped; FILE, Exit ends with status 0.
# Exit 77 (skipped) only when Xvfb is missing.
#   shell_e2e.sh VORSEL_BINARY SOURCE_DIR
set -u
vorsel=$(realpath "$1")
source_dir=$(realpath "$2")

e2e_name=shell
e2e_tools="import convert bash"
. "$(dirname "$0")/common.sh"
cd "$work"
cp "$source_dir/songs/DEMO.VSL" "$work/"

# A shell without the user's start-up files, so that only the keys count.
mkdir "$work/home"
HOME="$work/home" HISTFILE=/dev/null SHELL=/bin/bash start_window shell demo.vsl

keys() { xdotool key --window "$wid" --delay 40 "$@"; }
typed() { xdotool type --window "$wid" --delay 40 "$1"; }
# Waits up to 10 s for a file the shell writes; true when it holds the text.
holds_now() { [ -f "$1" ] && [ "$(cat "$1")" = "$2" ]; }
holds() { within 10 holds_now "$1" "$2"; }
shells() { ps -o comm= --ppid "$pid" | grep -c bash; }
one_shell() { [ "$(shells)" -eq 1 ]; }
no_shell() { [ "$(shells)" -eq 0 ]; }
# The shell's foreground sleep has started.
sleeping() { pgrep -x sleep -P "$(pgrep -x bash -P "$pid" | head -n 1)" >/dev/null 2>&1; }

view=$(colour 620 200); cp "$work/now.png" "$work/before.png"
to 300 460; press; release  # Play
file_menu 52
within 10 colour_is 620 200 000000 && [ "$view" != "000000" ] && ok "DOS Shell: the text screen shows" ||
  fail "DOS Shell: (620,200) is $(colour 620 200), not the text screen's black"
xdotool windowfocus --sync "$wid"
within 10 one_shell && ok "the shell runs as the player's child" || fail "no bash under the player"

# "helo", the cursor taken back over " > typed.txt" and the "o", an "l" put in.
typed "echo helo > typed.txt"
keys Left Left Left Left Left Left Left Left Left Left Left Left Left
typed "l"
keys Return
holds typed.txt hello && ok "Left arrows edit the line" || fail "typed.txt: $(cat typed.txt 2>&1)"

typed "sleep 30"; keys Return
within 10 sleeping || fail "the shell did not start sleep 30"
keys ctrl+c
typed "echo interrupted > ctrl.txt"; keys Return
holds ctrl.txt interrupted && ok "Ctrl+C interrupts the foreground program" || fail "ctrl.txt: $(cat ctrl.txt 2>&1)"

keys Up BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace
typed "up.txt"; keys Return
holds up.txt interrupted && ok "Up recalls the last line, Backspace erases" || fail "up.txt: $(cat up.txt 2>&1)"

typed "cat typ"; keys Tab; typed " > tab.txt"; keys Return
holds tab.txt hello && ok "Tab completes" || fail "tab.txt: $(cat tab.txt 2>&1)"

import -window "$wid" "$work/in-shell.png"; typed "EXIT"; keys Return
within 10 colour_is 620 200 "$view" && ok "EXIT: the main screen is back" ||
  fail "after EXIT (620,200) is $(colour 620 200), not the view's $view"
within 10 no_shell && ok "the shell is gone and reaped" || fail "a bash is still under the player"
zombies=$(ps -o stat= --ppid "$pid" | grep -c Z)
[ "$zombies" -eq 0 ] && ok "no zombie child" || fail "$zombies zombie children"

file_menu 85
finish 20
if [ "$status" = 124 ]; then
  fail "FILE, Exit: still running after 20 s"
else
  [ "$status" -eq 0 ] && ok "FILE, Exit: the program ends with status 0" || fail "FILE, Exit: status $status"
fi

[ $failures -eq 0 ] && echo "shell e2e: all passed" || echo "shell e2e: $failures failed"
exit $((failures != 0))
