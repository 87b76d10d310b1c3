#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# SIGTERM at the moment the X server goes away, as when a session ends or
# xvfb-run is stopped: the player's close and the display's loss meet in
# every order, and every run must end by itself (a window whose close met a
# dead connection once spun in the X library for ever, deaf to SIGTERM).
# RUNS times (default 100), each with an X server of its own; the kill of the
# two is spread over a few milliseconds either way. Exit 77 (skipped) only
# without Xvfb.
#   term_as_display_goes_e2e.sh VORSEL_BINARY SOURCE_DIR [RUNS]
set -u
vorsel=$(realpath "$1")
source_dir=$(realpath "$2")
runs=${3:-100}

e2e_name=term-race
e2e_tools=""
e2e_display=own
. "$(dirname "$0")/common.sh"
cd "$work"
cp "$source_dir/songs/DEMO.VSL" .
xpid=

ms() { echo $(($(date +%s%N) / 1000000)); }
hung=0 longest=0 statuses=
for run in $(seq "$runs"); do
  start_x
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null "$vorsel" DEMO.VSL >out 2>"err$run" &
  pid=$!
  if [ -z "$(timeout 20 xdotool search --sync --onlyvisible --name vorsel | head -n 1)" ]; then
    fail "run $run: no window named vorsel appeared"; cat "err$run"; exit 1
  fi
  # 0 to 9 ms between the two, the player first in odd runs.
  gap=$(printf '0.00%d' $((run % 10)))
  t0=$(ms)
  if [ $((run % 2)) -eq 1 ]; then
    kill -TERM "$pid"; sleep "$gap"; kill -TERM "$xpid"
  else
    kill -TERM "$xpid"; sleep "$gap"; kill -TERM "$pid"
  fi
  finish 10
  took=$(($(ms) - t0))
  [ $took -gt $longest ] && longest=$took
  if [ "$status" = 124 ]; then
    hung=$((hung + 1))
    echo "run $run: still running 10 s after SIGTERM (killed); its stderr:"; sed 's/^/    /' "err$run"
  else
    rm -f "err$run"
  fi
  case " $statuses " in *" $status "*) ;; *) statuses="$statuses $status" ;; esac
  wait "$xpid" 2>/dev/null; xpid=
done
[ $hung -eq 0 ] && ok "$runs of $runs runs ended by themselves (the longest $longest ms after the signal; statuses:$statuses)" ||
  fail "$hung of $runs runs were still running 10 s after SIGTERM"
