#!/bin/sh
# The README's pictures of the two views, taken by the program headless while
# the demo song plays: docs/screenshots/staff-view.png and vu-view.png.
#   scripts/screenshots.sh BINARY           writes them
#   scripts/screenshots.sh BINARY --check   fails when they differ from a new run
set -eu
binary=$(realpath "$1")
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The staff view: DISPLAY, dragged down to Notes, released there; then the
# pointer goes aside in both runs.
printf '0.1 mouse 150 10 left\n0.15 mouse 150 30 left\n0.2 mouse 150 30\n0.3 mouse 600 300\n' > "$work/staff.txt"
printf '0.3 mouse 600 300\n' > "$work/vu.txt"
"$binary" --headless --seconds 28 --script "$work/staff.txt" --screenshot "$work/staff-view.png" "$here/songs/DEMO.VSL"
"$binary" --headless --seconds 14 --script "$work/vu.txt" --screenshot "$work/vu-view.png" "$here/songs/DEMO.VSL"
for view in staff-view vu-view; do
  if [ "${2:-}" = --check ]; then
    cmp -s "$work/$view.png" "$here/docs/screenshots/$view.png" ||
      { echo "docs/screenshots/$view.png is not what the program shows now: run scripts/screenshots.sh" >&2; exit 1; }
  else
    cp "$work/$view.png" "$here/docs/screenshots/$view.png"
  fi
done
