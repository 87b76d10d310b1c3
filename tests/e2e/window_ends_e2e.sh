#!/bin/sh
# How the window ends when it is not closed by the user: SIGINT and SIGTERM
# close it as the close button does (the FILE menu's Exit: the chip reset,
# status 0), and an X server that goes away ends it through the program's
# own exit path, with its I/O log written and its audio report, instead of
# the X library's "fatal IO error" exit. Each run gets an X server of its
# own, so that it can be stopped. Exit 77 (skipped) only without Xvfb.
#   window_ends_e2e.sh VORSEL_BINARY SOURCE_DIR
set -u
vorsel=$(realpath "$1")
source_dir=$(realpath "$2")
command -v Xvfb >/dev/null || { echo "SKIP: Xvfb is not installed"; exit 77; }
command -v xdotool >/dev/null || { echo "FAIL: xdotool is missing (scripts/install-deps.sh installs it)"; exit 1; }
export ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}detect_leaks=0"

work=$(mktemp -d /tmp/vorsel-e2e-ends-XXXXXX)
failures=0
pid= xpid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null
  if [ $failures -eq 0 ]; then rm -rf "$work"; else echo "(the run's files are kept in $work)"; fi
}
trap cleanup EXIT
cd "$work"
cp "$source_dir/songs/DEMO.VSL" .

ok() { echo "ok - $*"; }
fail() { echo "FAIL - $*"; failures=$((failures + 1)); }

# Starts an X server on a free display number; sets xpid and DISPLAY.
start_x() {
  for n in $(seq 90 140); do
    [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xpid=$!
    for _ in $(seq 50); do
      [ -e "/tmp/.X11-unix/X$n" ] && kill -0 "$xpid" 2>/dev/null && { export DISPLAY=":$n"; return 0; }
      sleep 0.1
    done
    kill "$xpid" 2>/dev/null
  done
  echo "FAIL: no X server would start"; exit 1
}

# Starts the player with a song and an I/O log, and waits for its window.
start() {
  name=$1
  # As from a terminal: a background job of this shell would have SIGINT ignored.
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null env --default-signal=INT "$vorsel" --io-log "$name.csv" DEMO.VSL \
    >"$name.out" 2>"$name.err" &
  pid=$!
  if [ -z "$(timeout 20 xdotool search --sync --onlyvisible --name vorsel | head -n 1)" ]; then
    fail "$name: no window named vorsel appeared"; cat "$name.err"; exit 1
  fi
  sleep 1  # playing
}

# Waits up to 20 s for the player to end; sets status (124: it did not).
finish() {
  for _ in $(seq 200); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid"; wait "$pid" 2>/dev/null; status=124; else wait "$pid"; status=$?; fi
  pid=
}

# The program's own exit: its last writes to the card are the chip reset's,
# register F5 last, and the log that holds them was completed.
ended_by_exit() { [ "$(tail -n 1 "$1.csv" | cut -d, -f2-)" = "fm,F5,00" ]; }

for signal in INT TERM; do
  start_x
  start "sig$signal"
  kill "-$signal" "$pid"
  finish
  if [ "$status" = 0 ] && ended_by_exit "sig$signal"; then
    ok "SIG$signal closes the window as the close button does (status 0, the chip reset)"
  else
    fail "SIG$signal: status $status, last log row $(tail -n 1 "sig$signal.csv" 2>/dev/null)"; cat "sig$signal.err"
  fi
  kill "$xpid"; wait "$xpid" 2>/dev/null; xpid=
done

start_x
start gone
kill "$xpid"; wait "$xpid" 2>/dev/null; xpid=
finish
if [ "$status" = 1 ] && ended_by_exit gone && grep -q "^vorsel: the display went away" gone.err &&
   ! grep -q "XIO" gone.err; then
  ok "the X server going away ends the player through its own exit (status 1, the log written, said on stderr):"
  grep "^vorsel:" gone.err | sed 's/^/    /'
else
  fail "X server gone: status $status, last log row $(tail -n 1 gone.csv 2>/dev/null)"; cat gone.err
fi

[ $failures -eq 0 ]
