#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# Full screen on an X server without a window manager, as a kiosk or a bare
# X session has it: --fullscreen covers the X server's whole screen (a
# 1920x1080 one larger than the window, and a 1024x768 one smaller than a
# --scale 2 window), the window marked full screen in _NET_WM_STATE, the
# picture centred on black with nothing of the root window around it;
# Alt+Enter gives the window back its place and size, and a second one
# covers the screen again.
# Exit 77 (skipped) only when Xvfb is missing.
#   fullscreen_e2e.sh VORSEL_BINARY SOURCE_DIR
set -u
vorsel=$(realpath "$1")
source_dir=$(realpath "$2")

e2e_name=fullscreen
e2e_tools="import convert"
e2e_display=own
. "$(dirname "$0")/common.sh"
cd "$work"
cp "$source_dir/songs/DEMO.VSL" "$work/"

# An X server of SIZE (WIDTHxHEIGHT), without a window manager, on a display
# number it finds free itself, as start_x starts one; sets xpid and DISPLAY.
start_x_of() {
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 "${1}x24" -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xpid=$!
  if ! within 20 display_known || ! kill -0 "$xpid" 2>/dev/null; then
    echo "FAIL: no X server would start"; cat "$work/xvfb.log"; exit 1
  fi
  export DISPLAY=":$(head -n 1 "$work/display")"
}

# The window's place and size: "X,Y WIDTHxHEIGHT".
geometry() {
  xdotool getwindowgeometry "$wid" |
    sed -n 's/.*Position: \([0-9-]*,[0-9-]*\).*/\1/p; s/.*Geometry: \([0-9]*x[0-9]*\).*/\1/p' | paste -sd' '
}
is_at() { [ "$(geometry)" = "$1" ]; }
# Whether the window's _NET_WM_STATE holds _NET_WM_STATE_FULLSCREEN (Debian's
# python3 has python3-xlib, which scripts/install-deps.sh installs).
python=/usr/bin/python3
[ -x "$python" ] || python=python3
marked_full() {
  "$python" - "$wid" <<'PY'
import sys
from Xlib import display
d = display.Display()
w = d.create_resource_object("window", int(sys.argv[1]))
state = w.get_full_property(d.intern_atom("_NET_WM_STATE"), 0)
full = d.intern_atom("_NET_WM_STATE_FULLSCREEN")
sys.exit(0 if state is not None and full in state.value else 1)
PY
}
# The whole X screen as a person sees it.
root_shot() { import -window root "$work/$1.png"; }
root_pixel() { convert "$work/$1.png" -format "%[hex:p{$2,$3}]" info: | cut -c1-6; }
# The corners are black (the window's bars, not the root window's weave)
# and the middle shows the picture.
covers_screen() {
  root_shot "$1"
  for at in "0 0" "$(($2 - 1)) 0" "0 $(($3 - 1))" "$(($2 - 1)) $(($3 - 1))"; do
    # shellcheck disable=SC2086
    [ "$(root_pixel "$1" $at)" = 000000 ] || return 1
  done
  [ "$(convert "$work/$1.png" -crop 320x240+$(($2 / 2 - 160))+$(($3 / 2 - 120)) -format %k info:)" -gt 1 ]
}

for screen in "1920 1080 --scale=2" "1024 768 --scale=2"; do
  set -- $screen
  sw=$1 sh=$2 scale_option=$3
  name=full${sw}x$sh
  start_x_of "${sw}x$sh"
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/$name.raw" "$vorsel" --fullscreen "$scale_option" demo.vsl \
    >"$work/$name.out" 2>"$work/$name.err" &
  pid=$!
  wid=$(timeout 20 xdotool search --sync --onlyvisible --name vorsel | head -n 1)
  [ -n "$wid" ] || { fail "$name: no window named vorsel appeared"; cat "$work/$name.err"; exit 1; }
  if within 10 is_at "0,0 ${sw}x$sh" && marked_full && within 10 covers_screen "$name" "$sw" "$sh"; then
    ok "$name: --fullscreen covers the whole ${sw}x$sh screen without a window manager, marked full screen"
  else
    fail "$name: the window is at $(geometry) on a ${sw}x$sh screen"; marked_full || echo "    not marked full screen"
  fi
  xdotool key --window "$wid" alt+Return
  if within 10 is_at "$(((sw - 1280) / 2)),$(((sh - 960) / 2)) 1280x960" && ! marked_full; then
    ok "$name: Alt+Enter gives the 1280x960 window its place in the middle"
  else
    fail "$name: after Alt+Enter the window is at $(geometry)"
  fi
  xdotool key --window "$wid" alt+Return
  if within 10 is_at "0,0 ${sw}x$sh" && marked_full && within 10 covers_screen "$name-again" "$sw" "$sh"; then
    ok "$name: a second Alt+Enter covers the screen again"
  else
    fail "$name: after the second Alt+Enter the window is at $(geometry)"
  fi
  stop_window
  [ "$status" = 0 ] || fail "$name: SIGTERM ended the player with status $status"
  stop_x
done
