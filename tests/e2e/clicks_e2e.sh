#!/bin/sh
# Clicks quicker than a pass and full screen without a window manager, as a
# person meets them on a bare X server: xdotool's clicks arrive as a press
# and a release at once, and each must still be seen by the program; a
# double click on a file opens it; full screen and back (Alt+Enter, and
# --fullscreen) show the whole picture where the window is.
#   clicks_e2e.sh VORSEL_BINARY SOURCE_DIR
set -u
vorsel=$(realpath "$1")
source_dir=$(realpath "$2")

e2e_name=clicks
e2e_tools="import convert compare"
. "$(dirname "$0")/common.sh"
cd "$work"
cp "$source_dir/songs/DEMO.VSL" .

# Starts vorsel with the given arguments and waits for its window: sets pid,
# wid and scale.
start() {
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/sound.raw" "$vorsel" "$@" >"$work/out" 2>"$work/err" &
  pid=$!
  wid=$(timeout 20 xdotool search --sync --onlyvisible --name vorsel | head -n 1)
  if [ -z "$wid" ]; then
    fail "no window named vorsel appeared"
    cat "$work/err"
    exit 1
  fi
  sleep 0.7
  width=$(xdotool getwindowgeometry "$wid" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')
  scale=$((width / 640))
}
stop() {
  kill -TERM "$pid"
  i=0
  while kill -0 "$pid" 2>/dev/null && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
  wait "$pid"
  pid=
}
to() { xdotool mousemove --window "$wid" $(($1 * scale + scale / 2)) $(($2 * scale + scale / 2)); sleep 0.05; }
shot() { import -window "$wid" "$work/$1.png"; }
pixel() { convert "$work/$1.png" -format "%[hex:p{$2,$3}]" info: | cut -c1-6; }
same() { [ "$(compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1)" = 0 ]; }

# Twenty clicks on channel 1's mute button, each a press and a release sent
# together: every one toggles it.
start --scale 2 DEMO.VSL
to 79 87
shot before
toggles=0
last=$(pixel before $((73 * scale)) $((84 * scale)))
for n in $(seq 20); do
  xdotool click 1
  sleep 0.25
  shot "click$n"
  now=$(pixel "click$n" $((73 * scale)) $((84 * scale)))
  [ "$now" != "$last" ] && toggles=$((toggles + 1))
  last=$now
done
[ $toggles -eq 20 ] && ok "20 of 20 zero-length clicks seen (the mute button toggled each time)" ||
  fail "$toggles of 20 zero-length clicks toggled the mute button"
stop

# A double click sent as two zero-length clicks opens the file under it.
start --scale 2
to 50 10; xdotool mousedown 1; sleep 0.06; to 50 35; sleep 0.2; xdotool mouseup 1  # FILE, Open
sleep 0.5
shot dialog
to 120 200
xdotool click --repeat 2 --delay 80 1
sleep 0.7
shot opened
dialog_ink=$(pixel dialog $((60 * scale)) $((300 * scale)))
after_ink=$(pixel opened $((60 * scale)) $((300 * scale)))
[ "$dialog_ink" != "$after_ink" ] && ok "xdotool click --repeat 2 on DEMO.VSL opened it (the dialog closed)" ||
  fail "the double click left the dialog open"
stop

# Full screen and back on a server without a window manager: the window keeps
# its size and place, and the picture must fill it exactly as before.
start --scale 2
xdotool mousemove 0 0; sleep 0.2
shot windowed
xdotool key --window "$wid" alt+Return; sleep 0.7
shot full
xdotool key --window "$wid" alt+Return; sleep 0.7
shot back
stop
same windowed full && ok "Alt+Enter: full screen shows the whole picture in the window" ||
  fail "Alt+Enter: the full-screen picture is not the windowed one"
same windowed back && ok "Alt+Enter again: back to the windowed picture" ||
  fail "Alt+Enter again: the picture differs from before full screen"
start --fullscreen
xdotool mousemove 0 0; sleep 0.2
shot started_full
xdotool key --window "$wid" alt+Return; sleep 0.7
shot started_full_back
stop
same windowed started_full && ok "--fullscreen shows the whole picture" || fail "--fullscreen: the picture is misplaced"
same windowed started_full_back && ok "--fullscreen, then Alt+Enter: the whole picture" ||
  fail "--fullscreen, then Alt+Enter: the picture is misplaced"

[ $failures -eq 0 ] && echo "clicks e2e: all passed" || echo "clicks e2e: $failures failed"
exit $((failures != 0))
