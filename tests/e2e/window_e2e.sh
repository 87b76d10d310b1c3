#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# The window frontend as a person meets it: the real binary in a window on a
# virtual X display, the pointer moved and clicked with xdotool, the window
# photographed with ImageMagick's import, the sound written by SDL's disk
# audio driver. Exit 77 (skipped) only when Xvfb is missing.
#   window_e2e.sh VORSEL_BINARY SOURCE_DIR
set -u
vorsel=$(realpath "$1")
source_dir=$(realpath "$2")

e2e_name=window
e2e_tools="import convert"
. "$(dirname "$0")/common.sh"
cd "$work"
cp "$source_dir/songs/DEMO.VSL" .

# Without a window system the frontend refuses, with a message and status 1,
# and nothing from SDL's drivers before it.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$vorsel" 2>&1 >/dev/null); status=$?
case "$status:$out" in
  "1:vorsel: no display: "*) ok "no display: status 1 and one message: $out" ;;
  *) fail "no display: status $status, said: $out" ;;
esac

# --- The pointer: where xdotool puts it, at the window's scale ------------------------
start_window pointer
geometry=$(xdotool getwindowgeometry "$wid" | sed -n 's/.*Geometry: //p')
[ "$geometry" = "1280x960" ] && ok "the window is 640x480 doubled on a 1280x1024 desktop" ||
  fail "the window is $geometry, not 1280x960"
scale=2
name=$(xdotool getwindowname "$wid")
case "$name" in *vorsel*) ok "the title names vorsel" ;; *) fail "the title is '$name'" ;; esac

# Each move waited for until its arrow is drawn, its shot taken then.
xdotool mousemove --window "$wid" 201 151; within 10 pointer_at near 100 75
xdotool mousemove --window "$wid" 801 601; within 10 pointer_at far 400 300
# Beyond the program's limits (630, 478) the driver holds the pointer there.
xdotool mousemove --window "$wid" 1279 959; within 10 pointer_at corner 630 478
arrow_at near far 100 75 && ok "at start-up the arrow shows at the pointer, tip at window 201,151 = screen 100,75" ||
  fail "no arrow at screen 100,75 after a move to window 201,151"
arrow_at far near 400 300 && ok "the arrow follows to screen 400,300" || fail "no arrow at screen 400,300"
arrow_at corner near 630 478 && ok "pushed to the window's corner, the arrow stops at the limits 630,478" ||
  fail "no arrow at the limits 630,478"
# A larger window: the screen keeps factor 2, centred with black bars.
xdotool windowsize --sync "$wid" 1400 1000
boxed_at() { shot "$1"; quiet=1 arrow_at "$1" - "$2" "$3" 60 20; }
xdotool mousemove --window "$wid" 261 171; within 10 boxed_at boxed 100 75
xdotool mousemove --window "$wid" 861 621; within 10 boxed_at boxed_far 400 300
arrow_at boxed boxed_far 100 75 60 20 && [ "$(pixel boxed 30 500)" = "000000" ] &&
  [ "$(pixel boxed 700 10)" = "000000" ] && [ "$(pixel boxed 1370 990)" = "000000" ] &&
  ok "in a 1400x1000 window the screen sits at 60,20 with black bars, and the pointer maps into it" ||
  fail "in a 1400x1000 window: no arrow at screen 100,75 or no black bars"
stop_window
[ "$status" -eq 0 ] && ok "asked to quit, vorsel ends with status 0" || fail "asked to quit, vorsel ended with $status"

# --- A song named on the command line plays at once; Stop silences it ------------------
start_window song DEMO.VSL
within 20 played song 0 88200
before=$(frames song)
loud=$(peak song $((before - 44100)) "$before")
[ "$loud" -gt 1000 ] && ok "the song sounds at once (peak $loud in the last second)" ||
  fail "the song is silent (peak $loud in the last second)"
# Stop: the button left of Play in the bottom bar, screen 260,460; then two
# seconds for the notes to die away.
at=$(frames song)
xdotool mousemove --window "$wid" 520 920 click 1
within 20 played song "$at" 88200
stop_window
[ "$status" -eq 0 ] && ok "closed while playing, status 0" || fail "closed while playing, status $status"
all=$(frames song)
tail_peak=$(peak song $((all - 22050)) "$all")
[ "$tail_peak" -lt 100 ] && ok "a click on Stop lets the notes die away (peak $tail_peak in the last half second)" ||
  fail "after Stop the sound goes on (peak $tail_peak in the last half second)"
grep -q "underrun" "$work/song.err" && echo "note: $(grep underrun "$work/song.err")"

# --- The text screen: the card's fatal error, 4:3, left with a key ----------------------
start_window nocard --no-card
# Rows of 16 pixels shown 1.2 times taller at scale 2: 38.4 window pixels.
# The message's last blue row is row 8 (y 307 to 345); row 9 is black.
text_rows() { shot text; [ "$(pixel text 2 5)" = "0000AA" ] && [ "$(pixel text 2 340)" = "0000AA" ] && [ "$(pixel text 2 350)" = "000000" ]; }
within 10 text_rows && ok "the text screen fills the 4:3 window, each row 1.2 times taller" ||
  fail "text screen rows: $(pixel text 2 5) $(pixel text 2 340) $(pixel text 2 350), not 0000AA 0000AA 000000"
xdotool windowfocus --sync "$wid" key Return
finish
[ "$status" -eq 254 ] && ok "a key leaves the card message with status 254" || fail "the card message ended with $status"
grep -q "Sound Blaster compatible card was not found" "$work/nocard.err" && ok "the message also went to stderr" ||
  fail "the message is not on stderr"

start_window closed --no-card
stop_window
[ "$status" -eq 254 ] && ok "closed while the card message shows, status 254" ||
  fail "closed while the card message shows, status $status"

# --- No audio device --------------------------------------------------------------------
out=$(SDL_AUDIODRIVER=none-such "$vorsel" 2>&1 >/dev/null); status=$?
case "$status:$out" in
  "1:"*"vorsel: no audio device: "*) ok "no audio device: status 1 and a message" ;;
  *) fail "no audio device: status $status, said: $out" ;;
esac

[ $failures -eq 0 ] && echo "window e2e: all passed" || echo "window e2e: $failures failed"
exit $((failures != 0))
