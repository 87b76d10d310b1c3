#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# The soak: every bundled song played headless for SECONDS of virtual time
# (default an hour) in the VU view and in the staff view, all at once (JOBS at
# a time), each watched by vorsel_soak (tests/soak/soak.cpp): the loop period
# without trend, memory flat, the audio without gaps. One line per run.
#
#   scripts/soak.sh [SECONDS] [OPL_CORE]
set -eu
source_dir=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-3600}
core=${2:-nuked}
build=${SOAK_BUILD:-$source_dir/build/release}
jobs=${JOBS:-$(nproc)}
work=$(mktemp -d /tmp/vorsel-soak-XXXXXX)
trap 'rm -rf "$work"' EXIT
{ cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=Release && cmake --build "$build" -j "$jobs" --target vorsel_soak; } \
  >"$work/build.log" 2>&1 || { cat "$work/build.log" >&2; exit 1; }
cp "$source_dir"/songs/*.VSL "$work/"

runs=0
for song in "$work"/*.VSL; do
  for view in vu staff; do
    while [ "$(jobs -p | wc -l)" -ge "$jobs" ]; do sleep 1; done
    runs=$((runs + 1))
    (s=0; "$build/vorsel_soak" "$song" $view "$seconds" "$core" >"$work/$runs.out" 2>&1 || s=$?; echo $s >"$work/$runs.status") &
  done
done
wait
status=0
for n in $(seq 1 $runs); do
  cat "$work/$n.out"
  [ "$(cat "$work/$n.status")" = 0 ] || status=1
done
exit $status
