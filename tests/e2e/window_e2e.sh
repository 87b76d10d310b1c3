#!/bin/sh
# The window frontend as a person meets it: the real binary in a window on a
# virtual X display, the pointer moved and clicked with xdotool, the window
# photographed with ImageMagick's import, the sound written by SDL's disk
# audio driver. Exit 77 (skipped) only when xvfb-run is missing.
#   window_e2e.sh VORSEL_BINARY SOURCE_DIR
set -u
vorsel=$(realpath "$1")
source_dir=$(realpath "$2")

if [ -z "${VORSEL_E2E_INSIDE:-}" ]; then
  command -v xvfb-run >/dev/null || { echo "SKIP: xvfb-run is not installed"; exit 77; }
  for tool in xdotool import convert xauth; do
    command -v $tool >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps.sh installs it)"; exit 1; }
  done
  # Without a window system the frontend refuses, with a message and status 1.
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$vorsel" 2>&1 >/dev/null); status=$?
  case "$status:$out" in
    "1:"*"vorsel: no display: "*) echo "ok - no display: status 1 and a message" ;;
    *) echo "FAIL - no display: status $status, said: $out"; exit 1 ;;
  esac
  export VORSEL_E2E_INSIDE=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

# Under the sanitizers: the system's libraries that SDL loads (D-Bus, the GL
# driver) leave allocations at exit, some in libraries already unloaded, which
# no suppression can name. Our own code's leaks are the unit tests' concern.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}detect_leaks=0"

work=$(mktemp -d /tmp/vorsel-e2e-XXXXXX)
failures=0
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  if [ $failures -eq 0 ]; then rm -rf "$work"; else echo "(the run's files are kept in $work)"; fi
}
trap cleanup EXIT
cd "$work"
cp "$source_dir/songs/DEMO.VSL" .

ok() { echo "ok - $*"; }
fail() { echo "FAIL - $*"; failures=$((failures + 1)); }

# Starts vorsel with the given arguments, its sound written to $1.raw, and
# waits for its window: sets pid and wid.
start() {
  name=$1; shift
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/$name.raw" "$vorsel" "$@" >"$work/$name.out" 2>"$work/$name.err" &
  pid=$!
  wid=$(timeout 20 xdotool search --sync --onlyvisible --name vorsel | head -n 1)
  if [ -z "$wid" ]; then
    fail "$name: no window named vorsel appeared"
    cat "$work/$name.err"
    exit 1
  fi
  sleep 0.5  # the first frames
}

# Waits for vorsel to end; sets status.
finish() {
  i=0
  while kill -0 "$pid" 2>/dev/null && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
  wait "$pid"; status=$?
  pid=
}

shot() { import -window "$wid" "$work/$1.png"; }

# The colour of one pixel of a screenshot, as RRGGBB.
pixel() { convert "$work/$1.png" -format "%[hex:p{$2,$3}]" info: | cut -c1-6; }

# Whether screenshot $1 shows the pointer's arrow with its tip at screen pixel
# ($3, $4), at the window's scale, over the picture of screenshot $2 (taken
# with the pointer elsewhere), the screen's area starting at window pixel
# ($5, $6) (default 0, 0). The arrow: B black, W white, . transparent.
arrow_at() {
  w=$((11 * scale)); h=$((19 * scale)); x=$((${5:-0} + $3 * scale)); y=$((${6:-0} + $4 * scale))
  convert "$work/$1.png" -crop "${w}x${h}+${x}+${y}" +repage txt:- | grep -v '^#' >"$work/a.txt"
  convert "$work/$2.png" -crop "${w}x${h}+${x}+${y}" +repage txt:- | grep -v '^#' >"$work/b.txt"
  awk -v s="$scale" '
    BEGIN {
      n = split("B.......... BB......... BWB........ BWWB....... BWWWB...... BWWWWB..... " \
                "BWWWWWB.... BWWWWWWB... BWWWWWWWB.. BWWWWWWWWB. BWWWWWBBBBB BWWBWWB.... " \
                "BWB.BWWB... BB..BWWB... B....BWWB.. .....BWWB.. ......BWWB. ......BWWB. " \
                ".......BB..", art, " ")
    }
    FNR == NR { split($1, p, /[,:]/); under[p[1] "," p[2]] = $3; next }
    {
      split($1, p, /[,:]/); cx = p[1]; cy = p[2]
      c = substr(art[int(cy / s) + 1], int(cx / s) + 1, 1)
      want = c == "W" ? "#FFFFFF" : c == "B" ? "#000000" : under[cx "," cy]
      if (substr($3, 1, 7) != substr(want, 1, 7)) { bad++; if (bad <= 3) print "  at " cx "," cy ": " $3 ", not " want }
      seen++
    }
    END { exit !(seen > 0 && bad == 0) }' "$work/b.txt" "$work/a.txt"
}

# Peak and frame count of raw 16-bit stereo sound, from frame $2 to $3.
peak() {
  od -An -v -t d2 -w4 "$work/$1.raw" |
    awk -v from="$2" -v to="$3" 'NR > from && NR <= to { for (i = 1; i <= 2; i++) { v = $i < 0 ? -$i : $i; if (v > m) m = v } } END { print m + 0 }'
}
frames() { echo $(($(stat -c %s "$work/$1.raw") / 4)); }

# --- The pointer: where xdotool puts it, at the window's scale ------------------------
start pointer
geometry=$(xdotool getwindowgeometry "$wid" | sed -n 's/.*Geometry: //p')
[ "$geometry" = "1280x960" ] && ok "the window is 640x480 doubled on a 1280x1024 desktop" ||
  fail "the window is $geometry, not 1280x960"
scale=2
name=$(xdotool getwindowname "$wid")
case "$name" in *vorsel*) ok "the title names vorsel" ;; *) fail "the title is '$name'" ;; esac

xdotool mousemove --window "$wid" 201 151; sleep 0.3; shot near
xdotool mousemove --window "$wid" 801 601; sleep 0.3; shot far
# Beyond the program's limits (630, 478) the driver holds the pointer there.
xdotool mousemove --window "$wid" 1279 959; sleep 0.3; shot corner
arrow_at near far 100 75 && ok "at start-up the arrow shows at the pointer, tip at window 201,151 = screen 100,75" ||
  fail "no arrow at screen 100,75 after a move to window 201,151"
arrow_at far near 400 300 && ok "the arrow follows to screen 400,300" || fail "no arrow at screen 400,300"
arrow_at corner near 630 478 && ok "pushed to the window's corner, the arrow stops at the limits 630,478" ||
  fail "no arrow at the limits 630,478"
# A larger window: the screen keeps factor 2, centred with black bars.
xdotool windowsize --sync "$wid" 1400 1000; sleep 0.3
xdotool mousemove --window "$wid" 261 171; sleep 0.3; shot boxed
xdotool mousemove --window "$wid" 861 621; sleep 0.3; shot boxed_far
arrow_at boxed boxed_far 100 75 60 20 && [ "$(pixel boxed 30 500)" = "000000" ] &&
  [ "$(pixel boxed 700 10)" = "000000" ] && [ "$(pixel boxed 1370 990)" = "000000" ] &&
  ok "in a 1400x1000 window the screen sits at 60,20 with black bars, and the pointer maps into it" ||
  fail "in a 1400x1000 window: no arrow at screen 100,75 or no black bars"
kill -TERM "$pid"; finish
[ "$status" -eq 0 ] && ok "asked to quit, vorsel ends with status 0" || fail "asked to quit, vorsel ended with $status"

# --- A song named on the command line plays at once; Stop silences it ------------------
start song DEMO.VSL
sleep 2.5
before=$(frames song)
loud=$(peak song $((before - 44100)) "$before")
[ "$loud" -gt 1000 ] && ok "the song sounds at once (peak $loud in the last second)" ||
  fail "the song is silent (peak $loud in the last second)"
# Stop: the button left of Play in the bottom bar, screen 260,460.
xdotool mousemove --window "$wid" 520 920 click 1
sleep 2.5
kill -TERM "$pid"; finish
[ "$status" -eq 0 ] && ok "closed while playing, status 0" || fail "closed while playing, status $status"
all=$(frames song)
tail_peak=$(peak song $((all - 22050)) "$all")
[ "$tail_peak" -lt 100 ] && ok "a click on Stop lets the notes die away (peak $tail_peak in the last half second)" ||
  fail "after Stop the sound goes on (peak $tail_peak in the last half second)"
grep -q "underrun" "$work/song.err" && echo "note: $(grep underrun "$work/song.err")"

# --- The text screen: the card's fatal error, 4:3, left with a key ----------------------
start nocard --no-card
shot text
# Rows of 16 pixels shown 1.2 times taller at scale 2: 38.4 window pixels.
# The message's last blue row is row 8 (y 307 to 345); row 9 is black.
[ "$(pixel text 2 5)" = "0000AA" ] && [ "$(pixel text 2 340)" = "0000AA" ] && [ "$(pixel text 2 350)" = "000000" ] &&
  ok "the text screen fills the 4:3 window, each row 1.2 times taller" ||
  fail "text screen rows: $(pixel text 2 5) $(pixel text 2 340) $(pixel text 2 350), not 0000AA 0000AA 000000"
xdotool windowfocus --sync "$wid" key Return
finish
[ "$status" -eq 254 ] && ok "a key leaves the card message with status 254" || fail "the card message ended with $status"
grep -q "Sound Blaster compatible card was not found" "$work/nocard.err" && ok "the message also went to stderr" ||
  fail "the message is not on stderr"

start closed --no-card
kill -TERM "$pid"; finish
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
