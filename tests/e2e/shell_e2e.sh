#!/bin/sh
# "DOS Shell" in a real window on a virtual X display, typed with xdotool:
# a song playing, FILE held down to "DOS Shell" and released, the text
# screen; in bash, arrows, Backspace, Tab, Up (history) and Ctrl+C reach the
# shell (each command leaves a file behind); EXIT returns to the main screen
# with the shell reaped; FILE, Exit ends with status 0.
# Exit 77 (skipped) only when xvfb-run is missing.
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
HOME="$work/home" HISTFILE=/dev/null SHELL=/bin/bash \
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/sound.raw" "$vorsel" demo.vsl >"$work/out" 2>"$work/err" &
pid=$!
wid=$(timeout 20 xdotool search --sync --onlyvisible --name vorsel | head -n 1)
if [ -z "$wid" ]; then
  fail "no window named vorsel appeared"
  cat "$work/err"
  exit 1
fi
sleep 0.5
width=$(xdotool getwindowgeometry "$wid" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')
scale=$((width / 640))

to() { xdotool mousemove --window "$wid" $(($1 * scale + scale / 2)) $(($2 * scale + scale / 2)); sleep 0.05; }
press() { xdotool mousedown 1; sleep 0.06; }
release() { xdotool mouseup 1; sleep 0.06; }
# The colour of screen pixel (x, y) in the window, as "red,green,blue".
colour() {
  import -window "$wid" "$work/shot.png" 2>/dev/null
  at="p{$(($1 * scale + scale / 2)),$(($2 * scale + scale / 2))}"
  convert "$work/shot.png" -format "%[fx:int(255*$at.r+0.5)],%[fx:int(255*$at.g+0.5)],%[fx:int(255*$at.b+0.5)]" info:
}
keys() { xdotool key --window "$wid" --delay 40 "$@"; }
typed() { xdotool type --window "$wid" --delay 40 "$1"; }
# Waits up to 5 s for a file the shell writes; true when it holds the text.
holds() {
  i=0
  while [ $i -lt 50 ]; do
    [ -f "$1" ] && [ "$(cat "$1")" = "$2" ] && return 0
    sleep 0.1; i=$((i + 1))
  done
  return 1
}
shells() { ps -o comm= --ppid "$pid" | grep -c bash; }

sleep 0.5
view=$(colour 620 200); cp "$work/shot.png" "$work/before.png"
to 300 460; press; release  # Play
sleep 0.5
to 50 10; press; to 50 52; sleep 0.2; release
sleep 1
xdotool windowfocus --sync "$wid"
[ "$(colour 620 200)" = "0,0,0" ] && [ "$view" != "0,0,0" ] && ok "DOS Shell: the text screen shows" ||
  fail "DOS Shell: (620,200) is $(colour 620 200), not the text screen's black"
[ "$(shells)" -eq 1 ] && ok "the shell runs as the player's child" || fail "no bash under the player"

# "helo", the cursor taken back over " > typed.txt" and the "o", an "l" put in.
typed "echo helo > typed.txt"
keys Left Left Left Left Left Left Left Left Left Left Left Left Left
typed "l"
keys Return
holds typed.txt hello && ok "Left arrows edit the line" || fail "typed.txt: $(cat typed.txt 2>&1)"

typed "sleep 30"; keys Return
sleep 0.5
keys ctrl+c
typed "echo interrupted > ctrl.txt"; keys Return
holds ctrl.txt interrupted && ok "Ctrl+C interrupts the foreground program" || fail "ctrl.txt: $(cat ctrl.txt 2>&1)"

keys Up BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace
typed "up.txt"; keys Return
holds up.txt interrupted && ok "Up recalls the last line, Backspace erases" || fail "up.txt: $(cat up.txt 2>&1)"

typed "cat typ"; keys Tab; typed " > tab.txt"; keys Return
holds tab.txt hello && ok "Tab completes" || fail "tab.txt: $(cat tab.txt 2>&1)"

import -window "$wid" "$work/in-shell.png"; typed "EXIT"; keys Return
sleep 1
[ "$(colour 620 200)" = "$view" ] && ok "EXIT: the main screen is back" ||
  fail "after EXIT (620,200) is $(colour 620 200), not the view's $view"
[ "$(shells)" -eq 0 ] && ok "the shell is gone and reaped" || fail "a bash is still under the player"
zombies=$(ps -o stat= --ppid "$pid" | grep -c Z)
[ "$zombies" -eq 0 ] && ok "no zombie child" || fail "$zombies zombie children"

to 50 10; press; to 50 85; sleep 0.2; release
i=0
while kill -0 "$pid" 2>/dev/null && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
if kill -0 "$pid" 2>/dev/null; then
  fail "FILE, Exit: still running after 10 s"
else
  wait "$pid"; status=$?
  pid=
  [ "$status" -eq 0 ] && ok "FILE, Exit: the program ends with status 0" || fail "FILE, Exit: status $status"
fi

[ $failures -eq 0 ] && echo "shell e2e: all passed" || echo "shell e2e: $failures failed"
exit $((failures != 0))
