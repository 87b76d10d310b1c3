#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# The screenshots of the package's AppStream entry, taken by the player
# itself, headless: Pachelbel's canon 40 seconds in, in each view.
#   scripts/take-screenshots.sh VORSEL OUTPUT_DIR
set -eu
vorsel=$(realpath "$1")
out=$(realpath "$2")
here=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$out"
# The song is named by its command tail, looked up in the current directory.
cd "$here/songs"
"$vorsel" --headless --seconds 40 --screenshot "$out/vu-meters.png" CANON.VSL
"$vorsel" --headless --seconds 40 --script "$here/data/staff-view.txt" --screenshot "$out/staff.png" CANON.VSL
