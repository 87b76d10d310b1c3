#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# Plays the bundled demo song in the window, in songs/. Without a display (neither
# DISPLAY nor WAYLAND_DISPLAY set, or no window can be opened) or without an
# audio device, says so and renders it headless instead: 30 seconds to
# demo.wav, and the screen at the end to demo.png.
set -u
vorsel=$(realpath "$1")
cd "$(dirname "$0")/.."
seconds=${DEMO_SECONDS:-30}

headless() {
  echo "$1: playing songs/DEMO.VSL headless instead."
  "$vorsel" --headless --seconds "$seconds" --wav demo.wav --screenshot demo.png songs/DEMO.VSL || exit $?
  echo "Wrote $seconds seconds of songs/DEMO.VSL to $(pwd)/demo.wav and the screen to $(pwd)/demo.png"
  exit 0
}

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  headless "No display (neither DISPLAY nor WAYLAND_DISPLAY is set)"
fi

errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
# From songs/, so that FILE, Open starts among the bundled songs.
(cd songs && exec "$vorsel" DEMO.VSL) 2>"$errors"
status=$?
# SDL and its libraries may talk on stderr too; ours starts "vorsel:".
reason=$(grep -m1 -E '^vorsel: no (display|audio device)' "$errors")
if [ $status -eq 1 ] && [ -n "$reason" ]; then
  headless "${reason#vorsel: }"
fi
cat "$errors" >&2
exit $status
