#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# The window's long run: the player in a window on an X server of its own,
# playing the demo song with real-time audio (SDL's disk driver, written to
# /dev/null) while CPU hogs run beside it, each bounded to the run's length.
# Every 10 s it samples the player's resident memory, open descriptors and
# threads; at the end the X server is stopped, and the player must end
# through its own exit with its audio report (underruns counted).
#   scripts/window-soak.sh [SECONDS] [BINARY] [HOGS] [CORE]   (600, build/release/vorsel, 1, nuked)
# Prints the samples, then one line per figure: first (after a minute),
# last and largest, and the audio's underruns and late writes; fails if
# descriptors or threads grew, resident memory grew by more than 1 MB after
# the first minute, the audio ran dry or a write sounded late, or the ending
# was not the player's own.
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
vorsel=$(realpath "${2:-$here/build/release/vorsel}")
hogs=${3:-1}
core=${4:-nuked}
command -v Xvfb >/dev/null || { echo "window-soak: Xvfb is needed (scripts/install-deps.sh)"; exit 1; }
work=$(mktemp -d /tmp/vorsel-soak-XXXXXX)
xpid= pid= hog_pids=
cleanup() {
  for p in $pid $xpid $hog_pids; do kill "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
cp "$here/songs/DEMO.VSL" .

for n in $(seq 150 199); do
  [ -e "/tmp/.X$n-lock" ] && continue
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >xvfb.log 2>&1 &
  xpid=$!
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  [ -e "/tmp/.X11-unix/X$n" ] && { export DISPLAY=":$n"; break; }
  kill "$xpid" 2>/dev/null; xpid=
done
[ -n "$xpid" ] || { echo "window-soak: no X server would start"; exit 1; }

SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null "$vorsel" --opl "$core" DEMO.VSL >player.out 2>player.err &
pid=$!
sleep 2
kill -0 "$pid" 2>/dev/null || { echo "window-soak: the player did not start:"; cat player.err; exit 1; }
for _ in $(seq "$hogs"); do
  timeout "$seconds" sh -c 'while :; do :; done' &
  hog_pids="$hog_pids $!"
done

echo "seconds rss_kb fds threads"
elapsed=0
while [ "$elapsed" -lt "$seconds" ]; do
  sleep 10
  elapsed=$((elapsed + 10))
  kill -0 "$pid" 2>/dev/null || { echo "window-soak: the player ended early:"; cat player.err; exit 1; }
  rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")
  threads=$(awk '/^Threads:/ { print $2 }' "/proc/$pid/status")
  fds=$(ls "/proc/$pid/fd" | wc -l)
  echo "$elapsed $rss $fds $threads" | tee -a samples.txt
done

# The X server goes away: the player must end its own way, and say so.
kill "$xpid"; wait "$xpid" 2>/dev/null; xpid=
for _ in $(seq 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then status=timeout; kill -KILL "$pid"; else wait "$pid"; status=$?; fi
pid=
echo "--- the player's stderr after the X server went away (status $status):"
grep -v "^CRITICAL" player.err

failed=0
awk -v warmup=60 '
  $1 >= warmup { if (!seen) { r0 = $2; f0 = $3; t0 = $4; seen = 1 } r = $2; f = $3; t = $4
                 if ($2 > rm) rm = $2; if ($3 > fm) fm = $3; if ($4 > tm) tm = $4 }
  END {
    printf "resident memory (kB): first %d, last %d, largest %d\n", r0, r, rm
    printf "descriptors:          first %d, last %d, largest %d\n", f0, f, fm
    printf "threads:              first %d, last %d, largest %d\n", t0, t, tm
    exit !(fm == f0 && tm == t0 && rm <= r0 + 1024)
  }' samples.txt || { echo "FAIL: a figure grew"; failed=1; }
sed -n 's/^vorsel: \([0-9]*\) audio underruns (\([0-9]*\) register writes sounded late)$/audio: \1 underruns, \2 writes late/p' player.err |
  tee audio.txt
grep -q "^audio: 0 underruns, 0 writes late$" audio.txt || { echo "FAIL: the audio ran dry or a write was late"; failed=1; }
grep -q "^vorsel: the display went away" player.err && grep -q "audio underruns" player.err && ! grep -q XIO player.err ||
  { echo "FAIL: the player did not end through its own exit"; failed=1; }
exit $failed
