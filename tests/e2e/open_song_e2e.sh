#!/bin/sh
# File/Open in a real window on a virtual X display: FILE, "Open", a
# double-click on a directory with a long name, Enter on a song, then Play;
# SDL's disk audio driver writes the sound. Exit 77 (skipped) only when
# xvfb-run is missing.
#   open_song_e2e.sh VORSEL_BINARY SOURCE_DIR
set -u
vorsel=$(realpath "$1")
source_dir=$(realpath "$2")

e2e_name=open
e2e_tools=""
. "$(dirname "$0")/common.sh"
mkdir "$work/My Song Collection"
cp "$source_dir/songs/DEMO.VSL" "$work/My Song Collection/The Demo Song.vsl"
cd "$work"

# The frames the disk audio driver has written so far.
frames() { echo $(($(stat -c %s "$work/sound.raw") / 4)); }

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

# The pointer to screen pixel (x, y); presses and releases held long enough
# for the program's polls to see them.
to() { xdotool mousemove --window "$wid" $(($1 * scale + scale / 2)) $(($2 * scale + scale / 2)); sleep 0.05; }
press() { xdotool mousedown 1; sleep 0.06; }
release() { xdotool mouseup 1; sleep 0.06; }
click() { to "$1" "$2"; press; release; }

# FILE, held, down to "Open", released there.
to 50 10; press; to 50 35; sleep 0.2; release
sleep 0.5
# The directory on the list's second row, double-clicked; then the first
# song by Tab, Tab, Enter.
to 500 214; press; release; press; release
sleep 0.5
xdotool windowfocus --sync "$wid"
for key in Tab Tab Return; do xdotool key --window "$wid" $key; sleep 0.1; done
sleep 1
before=$(frames)
quiet=$(peak $((before - 22050)) "$before")
[ "$quiet" -lt 100 ] && ok "opening the song does not start it (peak $quiet)" ||
  fail "the song sounds before Play (peak $quiet)"

click 300 460  # Play
sleep 2.5
now=$(frames)
loud=$(peak $((now - 44100)) "$now")
[ "$loud" -gt 300 ] && ok "after Play the song chosen in the dialog sounds (peak $loud in the last second)" ||
  fail "after Play the sound is silent (peak $loud in the last second)"

kill -TERM "$pid"
i=0
while kill -0 "$pid" 2>/dev/null && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
wait "$pid"; status=$?
pid=
[ "$status" -eq 0 ] && ok "asked to quit, status 0" || fail "asked to quit, status $status"

[ $failures -eq 0 ] && echo "open song e2e: all passed" || echo "open song e2e: $failures failed"
exit $((failures != 0))
