#!/bin/sh
# The menus and a message box in a real window on a virtual X display: FILE
# held down to "Info" and released, the box seen on the window, a key closes
# it, then FILE down to "Exit": the program ends by itself with status 0.
# Exit 77 (skipped) only when xvfb-run is missing.
#   menus_e2e.sh VORSEL_BINARY SOURCE_DIR
set -u
vorsel=$(realpath "$1")

e2e_name=menus
e2e_tools="import convert"
. "$(dirname "$0")/common.sh"
cd "$work"

SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/sound.raw" "$vorsel" >"$work/out" 2>"$work/err" &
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
# The colour of screen pixel (x, y) in the window, as ImageMagick names it.
colour() {
  import -window "$wid" "$work/shot.png" 2>/dev/null
  convert "$work/shot.png" -format "%[pixel:p{$(($1 * scale + scale / 2)),$(($2 * scale + scale / 2))}]" info:
}

# Inside the Info box, clear of its texts: colour 5 (0,0,20) while the box
# shows, the view's colour 0 (0,0,29) otherwise.
view=$(colour 130 180)
to 50 10; press; to 50 70; sleep 0.2; release
sleep 0.5
boxed=$(colour 130 180)
[ "$boxed" != "$view" ] && ok "FILE, Info: the box shows ($view became $boxed)" ||
  fail "FILE, Info: no box at (130,180), still $boxed"

xdotool windowfocus --sync "$wid"
xdotool key --window "$wid" x
sleep 0.5
after=$(colour 130 180)
[ "$after" = "$view" ] && ok "a key closes the box" || fail "after a key (130,180) is $after, not $view"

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

[ $failures -eq 0 ] && echo "menus e2e: all passed" || echo "menus e2e: $failures failed"
exit $((failures != 0))
