#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# How the window ends when it is not closed by the user: SIGINT and SIGTERM
# close it as the close button does (the FILE menu's Exit: the chip reset,
# status 0), and an X server that goes away ends it through the program's
# own exit path, with its I/O log written and its audio report, instead of
# the X library's "fatal IO error" exit; on a server that stops answering,
# SIGTERM still ends it, within a deadline. Each run gets an X server of its
# own, so that it can be stopped. Exit 77 (skipped) only without Xvfb.
#   window_ends_e2e.sh VORSEL_BINARY SOURCE_DIR
set -u
vorsel=$(realpath "$1")
source_dir=$(realpath "$2")

e2e_name=ends
e2e_tools=""
e2e_display=own
. "$(dirname "$0")/common.sh"
cd "$work"
cp "$source_dir/songs/DEMO.VSL" .
xpid=

# Starts the player with a song and an I/O log, and waits until it plays.
start() {
  name=$1
  # As from a terminal: a background job of this shell would have SIGINT ignored.
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$name.raw" env --default-signal=INT "$vorsel" --io-log "$name.csv" DEMO.VSL \
    >"$name.out" 2>"$name.err" &
  pid=$!
  if [ -z "$(timeout 20 xdotool search --sync --onlyvisible --name vorsel | head -n 1)" ]; then
    fail "$name: no window named vorsel appeared"; cat "$name.err"; exit 1
  fi
  within 20 played "$name" 0 4410 || { fail "$name: no sound from the player"; exit 1; }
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
  stop_x
done

start_x
start gone
stop_x
finish
if [ "$status" = 1 ] && ended_by_exit gone && grep -q "^vorsel: the display went away" gone.err &&
   ! grep -q "XIO" gone.err; then
  ok "the X server going away ends the player through its own exit (status 1, the log written, said on stderr):"
  grep "^vorsel:" gone.err | sed 's/^/    /'
else
  fail "X server gone: status $status, last log row $(tail -n 1 gone.csv 2>/dev/null)"; cat gone.err
fi

# A server that stops answering (stopped, not gone): the window cannot close
# on it, and the watchdog ends the player in its stead.
start_x
start frozen
kill -STOP "$xpid"
kill -TERM "$pid"
finish 10
kill -CONT "$xpid"
if [ "$status" = 1 ] && grep -q "^vorsel: the .* within .*; the player ended" frozen.err; then
  ok "SIGTERM with the X server frozen: the player still ends (status 1, said on stderr):"
  grep "^vorsel: the" frozen.err | sed 's/^/    /'
else
  fail "X server frozen: status $status"; cat frozen.err
fi
stop_x

[ $failures -eq 0 ]
