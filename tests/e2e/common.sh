# SPDX-License-Identifier: LGPL-2.1-or-later
# The shared start of the end-to-end scripts, sourced by them after they set
# e2e_name, e2e_tools (the tools they need beyond Xvfb and xdotool) and, for
# a script that starts X servers of its own, e2e_display=own. It runs the
# calling script again in a process group of its own and, unless it starts
# its own, gives it a virtual X display (exit 77, skipped, only when Xvfb is
# missing); at the end every process left in the group is stopped, and one
# that outlived SIGTERM fails the test. The script gets a scratch directory
# $work, kept only when a check failed, the helpers below, and waits that
# poll for what they need to see, each with a deadline.
if [ -z "${VORSEL_E2E_GROUP:-}" ]; then
  export VORSEL_E2E_GROUP=1
  exec setsid -w "$0" "$@"
fi
command -v Xvfb >/dev/null || { echo "SKIP: Xvfb is not installed"; exit 77; }
for tool in xdotool $e2e_tools; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps.sh installs it)"; exit 1; }
done
# The display's and audio's own libraries leave allocations at exit, some in
# libraries already unloaded, which no suppression can name; our own code's
# leaks are the unit tests' concern.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}detect_leaks=0"

work=$(mktemp -d "/tmp/vorsel-e2e-$e2e_name-XXXXXX")
failures=0
pid=
# The group's processes but this shell, into $work/others (not in a
# subshell, which would be one of them).
others() {
  group=$(ps -o pgid= -p $$ | tr -d ' ')
  : >"$work/others"
  for p in $(pgrep -g "$group"); do
    [ "$p" = $$ ] || ! kill -0 "$p" 2>/dev/null || echo "$p" >>"$work/others"
  done
  [ -s "$work/others" ]
}
cleanup() {
  others && kill -TERM $(cat "$work/others") 2>/dev/null
  i=0
  while others && [ $i -lt 40 ]; do sleep 0.05; i=$((i + 1)); done
  if others; then
    echo "FAIL - left running after SIGTERM, killed:"
    ps -o pid=,args= -p "$(paste -sd, "$work/others")" | sed 's/^/    /'
    kill -KILL $(cat "$work/others") 2>/dev/null
    failures=$((failures + 1))
  fi
  if [ $failures -eq 0 ]; then rm -rf "$work"; else echo "(the run's files are kept in $work)"; fi
  [ $failures -eq 0 ] || exit 1
}
trap cleanup EXIT

ok() { echo "ok - $*"; }
fail() { echo "FAIL - $*"; failures=$((failures + 1)); }

# Runs the command every 50 ms until it succeeds, at most SECONDS; false if
# it never did.
within() {
  deadline=$(($(date +%s%N) / 1000000 + $(echo "$1" | awk '{ print int($1 * 1000) }')))
  shift
  while ! "$@"; do
    [ $(($(date +%s%N) / 1000000)) -ge $deadline ] && return 1
    sleep 0.05
  done
}

# Starts vorsel with the given arguments, its sound written to
# $work/NAME.raw, its output to NAME.out and NAME.err, and waits for its
# window and the first frame on it: sets pid, wid and scale.
start_window() {
  name=$1; shift
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/$name.raw" "$vorsel" "$@" >"$work/$name.out" 2>"$work/$name.err" &
  pid=$!
  wid=$(timeout 20 xdotool search --sync --onlyvisible --name vorsel | head -n 1)
  if [ -z "$wid" ]; then
    fail "$name: no window named vorsel appeared"
    cat "$work/$name.err"
    exit 1
  fi
  within 20 drawn || { fail "$name: nothing drawn on the window"; exit 1; }
  width=$(xdotool getwindowgeometry "$wid" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')
  scale=$((width / 640))
}
# The window shows more than one colour.
drawn() {
  import -window "$wid" "$work/first.png" 2>/dev/null && [ "$(convert "$work/first.png" -format %k info:)" -gt 1 ]
}

# Waits up to SECONDS (default 20) for the player to end; sets status (124
# when it did not, and then it is killed).
finish() {
  within "${1:-20}" ended
  if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid"; wait "$pid" 2>/dev/null; status=124
  else
    wait "$pid"; status=$?
  fi
  pid=
}
ended() { ! kill -0 "$pid" 2>/dev/null; }
stop_window() { kill -TERM "$pid"; finish; }

# The pointer to screen pixel (x, y); presses and releases.
to() { xdotool mousemove --window "$wid" $(($1 * scale + scale / 2)) $(($2 * scale + scale / 2)); }
press() { xdotool mousedown 1; }
release() { xdotool mouseup 1; }
shot() { import -window "$wid" "$work/$1.png"; }
# FILE held down to the item on screen row Y and released once the item is
# lit (a release the program has not yet seen over the item does nothing,
# as in the original): Open 35, DOS Shell 52, Info 70, Exit 85.
file_menu() {
  to 50 10; press; to 50 "$1"
  within 10 colour_is 6 "$1" EB00EB || fail "FILE: the item at row $1 did not light up"
  release
}
# The colour of one pixel of a screenshot, as RRGGBB.
pixel() { convert "$work/$1.png" -format "%[hex:p{$2,$3}]" info: | cut -c1-6; }
# The colour of screen pixel (x, y) now, as RRGGBB.
colour() { shot now; pixel now $(($1 * scale + scale / 2)) $(($2 * scale + scale / 2)); }
colour_is() { [ "$(colour "$1" "$2")" = "$3" ]; }
colour_is_not() { [ "$(colour "$1" "$2")" != "$3" ]; }

# Whether screenshot $1 shows the pointer's arrow with its tip at screen
# pixel ($3, $4), at the window's scale, over the picture of screenshot $2
# (taken with the pointer elsewhere; "-": the arrow's own pixels alone), the
# screen's area starting at window pixel ($5, $6) (default 0, 0). The arrow:
# B black, W white, . transparent.
arrow_at() {
  w=$((11 * scale)); h=$((19 * scale)); x=$((${5:-0} + $3 * scale)); y=$((${6:-0} + $4 * scale))
  convert "$work/$1.png" -crop "${w}x${h}+${x}+${y}" +repage txt:- | grep -v '^#' >"$work/a.txt"
  if [ "$2" = - ]; then set -- "$work/a.txt"; else
    convert "$work/$2.png" -crop "${w}x${h}+${x}+${y}" +repage txt:- | grep -v '^#' >"$work/b.txt"
    set -- "$work/b.txt" "$work/a.txt"
  fi
  awk -v s="$scale" -v quiet="${quiet:-}" -v files=$# '
    BEGIN {
      n = split("B.......... BB......... BWB........ BWWB....... BWWWB...... BWWWWB..... " \
                "BWWWWWB.... BWWWWWWB... BWWWWWWWB.. BWWWWWWWWB. BWWWWWBBBBB BWWBWWB.... " \
                "BWB.BWWB... BB..BWWB... B....BWWB.. .....BWWB.. ......BWWB. ......BWWB. " \
                ".......BB..", art, " ")
    }
    files == 2 && FNR == NR { split($1, p, /[,:]/); under[p[1] "," p[2]] = $3; next }
    {
      split($1, p, /[,:]/); cx = p[1]; cy = p[2]
      c = substr(art[int(cy / s) + 1], int(cx / s) + 1, 1)
      if (c == "." && files == 1) next
      want = c == "W" ? "#FFFFFF" : c == "B" ? "#000000" : under[cx "," cy]
      if (substr($3, 1, 7) != substr(want, 1, 7)) { bad++; if (bad <= 3 && !quiet) print "  at " cx "," cy ": " $3 ", not " want }
      seen++
    }
    END { exit !(seen > 0 && bad == 0) }' "$@"
}
# The pointer is drawn now with its tip at screen pixel (x, y): a shot NAME.
pointer_at() { shot "$1"; quiet=1 arrow_at "$1" - "$2" "$3"; }

# The loudest sample of frames from + 1 to to of NAME.raw, the disk audio
# driver's file; and its frames so far.
peak() {
  od -An -v -t d2 -w4 "$work/$1.raw" |
    awk -v from="$2" -v to="$3" 'NR > from && NR <= to { for (i = 1; i <= 2; i++) { v = $i < 0 ? -$i : $i; if (v > m) m = v } } END { print m + 0 }'
}
frames() { echo $(($(stat -c %s "$work/$1.raw" 2>/dev/null || echo 0) / 4)); }
# NAME.raw has grown by FRAMES beyond frame FROM.
played() { [ "$(frames "$1")" -ge $(($2 + $3)) ]; }

# Starts an X server on a display number it finds free itself (so that
# parallel tests never meet on one), waiting until it takes connections;
# sets xpid and DISPLAY. A script with X servers of its own calls it for
# each; the others have one from the start.
start_x() {
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xpid=$!
  if ! within 20 display_known || ! kill -0 "$xpid" 2>/dev/null; then
    echo "FAIL: no X server would start"; cat "$work/xvfb.log"; exit 1
  fi
  export DISPLAY=":$(head -n 1 "$work/display")"
}
display_known() { [ -s "$work/display" ] || ! kill -0 "$xpid" 2>/dev/null; }
stop_x() { kill "$xpid" 2>/dev/null; wait "$xpid" 2>/dev/null; xpid=; }
xpid=
[ "${e2e_display:-}" = own ] || start_x
