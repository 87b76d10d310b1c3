#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# Renders every bundled song in both views on every OPL core (30 s each: the
# I/O log, the WAV and the screen) and prints one SHA-256 line per file.
# Two builds whose lists are the same render the same bytes:
#   scripts/golden-outputs.sh build/release/vorsel > after.txt; diff before.txt after.txt
# Options after the seconds go to every run: ... vorsel 30 --card sb2
set -eu
binary=$(realpath "$1")
seconds=${2:-30}
shift $(($# < 2 ? $# : 2))
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here"/songs/*.VSL "$work"/
cp "$here/data/staff-view.txt" "$work/staff.txt"
cd "$work"
for song in *.VSL; do
  for view in vu staff; do
    for core in nuked ym3812 dosbox; do
      name="${song%.VSL}-$view-$core"
      staff=
      [ "$view" = staff ] && staff="--script staff.txt"
      # shellcheck disable=SC2086
      "$binary" --headless --seconds "$seconds" --opl "$core" --io-log "$name.csv" --wav "$name.wav" \
        --screenshot "$name.png" $staff "$@" "$song" &
    done
  done
  wait
done
sha256sum -- *.csv *.wav *.png
