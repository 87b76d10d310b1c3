#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# Clicks quicker than a pass and full screen without a window manager, as a
# person meets them on a bare X server: xdotool's clicks arrive as a press
# and a release at once, and each must still be seen by the program; a
# double click on a file opens it; full screen and back (Alt+Enter, and
# --fullscreen) show the whole picture, in the middle of the screen that full
# screen covers (tests/e2e/fullscreen_e2e.sh checks the covering itself).
#   clicks_e2e.sh VORSEL_BINARY SOURCE_DIR
set -u
vorsel=$(realpath "$1")
source_dir=$(realpath "$2")

e2e_name=clicks
e2e_tools="import convert compare"
. "$(dirname "$0")/common.sh"
cd "$work"
cp "$source_dir/songs/DEMO.VSL" .

same() { [ "$(compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1)" = 0 ]; }
# Channel 1's mute button, lit or not, in screenshot $1.
mute() { pixel "$1" $((73 * scale)) $((84 * scale)); }
toggled() { shot "click$n"; [ "$(mute "click$n")" != "$last" ]; }

# Twenty clicks on channel 1's mute button, each a press and a release sent
# together: every one toggles it (each seen before the next is sent).
start_window mute --scale 2 DEMO.VSL
to 79 87
within 10 pointer_at before 79 87 || fail "the pointer did not reach the mute button"
toggles=0
last=$(mute before)
for n in $(seq 20); do
  xdotool click 1
  within 10 toggled && toggles=$((toggles + 1))
  last=$(mute "click$n")
done
[ $toggles -eq 20 ] && ok "20 of 20 zero-length clicks seen (the mute button toggled each time)" ||
  fail "$toggles of 20 zero-length clicks toggled the mute button"
stop_window

# A double click sent as two zero-length clicks opens the file under it.
start_window double --scale 2
view=$(colour 60 300)
file_menu 35  # FILE, Open
within 10 colour_is_not 60 300 "$view" || fail "FILE, Open: no dialog"
dialog=$(colour 60 300)
to 120 200
within 10 pointer_at on_file 120 200 || fail "the pointer did not reach the file"
xdotool click --repeat 2 --delay 80 1
within 10 colour_is_not 60 300 "$dialog" && ok "xdotool click --repeat 2 on DEMO.VSL opened it (the dialog closed)" ||
  fail "the double click left the dialog open"
stop_window

# The picture's place in the window now: the offset of its top left corner.
offset() {
  set -- $(xdotool getwindowgeometry "$wid" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')
  ox=$((($1 - 640 * scale) / 2)); oy=$((($2 - 480 * scale) / 2))
}
# The window is as large as the X screen (full), or not.
covering() { [ "$(xdotool getwindowgeometry "$wid" | sed -n 's/.*Geometry: //p')" = "$(xdotool getdisplaygeometry | tr ' ' x)" ]; }
# The arrow drawn with its tip at screen pixel (x, y) of the picture at the
# offset: a shot NAME.
pointer_in() { shot "$1"; quiet=1 arrow_at "$1" - "$2" "$3" "$ox" "$oy"; }
# The middle of a shot, as large as the windowed one.
middle() { convert "$work/$1.png" -crop "$((640 * scale))x$((480 * scale))+$ox+$oy" +repage "$work/$1.png"; }

# The pointer moved into the screen's middle, then past the window's top
# left corner: the program holds it at screen 0,0. Each move is waited for
# until the arrow is drawn there, so the last frame is one after every event
# sent before: a shot NAME, of the picture alone.
to_corner() {
  offset
  xdotool mousemove --window "$wid" $((ox + 320 * scale + scale / 2)) $((oy + 240 * scale + scale / 2))
  within 20 pointer_in "$1" 320 240 || fail "$1: the arrow never reached the screen's middle"
  xdotool mousemove 0 0
  within 20 pointer_in "$1" 0 0 || fail "$1: the arrow never reached the corner"
  middle "$1"
}

# Full screen and back on a server without a window manager: the window
# covers the screen, and the picture in its middle is exactly the windowed one.
start_window full --scale 2
to_corner windowed
xdotool key --window "$wid" alt+Return
within 10 covering || fail "Alt+Enter: the window does not cover the screen"
to_corner full
xdotool key --window "$wid" alt+Return
within 10 eval '! covering' || fail "Alt+Enter again: the window still covers the screen"
to_corner back
stop_window
same windowed full && ok "Alt+Enter: full screen shows the whole picture in the window" ||
  fail "Alt+Enter: the full-screen picture is not the windowed one"
same windowed back && ok "Alt+Enter again: back to the windowed picture" ||
  fail "Alt+Enter again: the picture differs from before full screen"
start_window started_full --fullscreen
scale=2  # the window's, not the screen's: 1280x960 on this 1280x1024 screen
within 10 covering || fail "--fullscreen: the window does not cover the screen"
to_corner started_full
xdotool key --window "$wid" alt+Return
within 10 eval '! covering' || fail "--fullscreen, then Alt+Enter: the window still covers the screen"
to_corner started_full_back
stop_window
same windowed started_full && ok "--fullscreen shows the whole picture" || fail "--fullscreen: the picture is misplaced"
same windowed started_full_back && ok "--fullscreen, then Alt+Enter: the whole picture" ||
  fail "--fullscreen, then Alt+Enter: the picture is misplaced"

[ $failures -eq 0 ] && echo "clicks e2e: all passed" || echo "clicks e2e: $failures failed"
exit $((failures != 0))
