#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# File/Open in a real window on a virtual X display: FILE, "Open", a
# double-click on a directory with a long name, Enter on a song, then Play;
# SDL's disk audio driver writes the sound. Exit 77 (skipped) only when
# Xvfb is missing.
#   open_song_e2e.sh VORSEL_BINARY SOURCE_DIR
set -u
vorsel=$(realpath "$1")
source_dir=$(realpath "$2")

e2e_name=open
e2e_tools="import convert"
. "$(dirname "$0")/common.sh"
mkdir "$work/My Song Collection"
cp "$source_dir/songs/DEMO.VSL" "$work/My Song Collection/The Demo Song.vsl"
cd "$work"

start_window sound
view=$(colour 60 300)

# FILE, held, down to "Open", released there; the dialog's list shows.
file_menu 35
within 10 colour_is_not 60 300 "$view" || fail "FILE, Open: no dialog"
# The directory on the list's second row, double-clicked; then the first
# song by Tab, Tab, Enter: the dialog closes.
dialog=$(colour 60 300)
# The two clicks from one xdotool (separate ones, each a process started on a
# loaded machine, may come further apart than a double-click's 0.25 s).
to 500 214
within 10 pointer_at on_directory 500 214 || fail "the pointer did not reach the directory"
xdotool click --repeat 2 --delay 80 1
xdotool windowfocus --sync "$wid"
for key in Tab Tab Return; do xdotool key --window "$wid" $key; done
within 10 colour_is_not 60 300 "$dialog" || fail "the song chosen did not close the dialog"
# A second of sound after the dialog closed, then the last half of it.
at=$(frames sound)
within 20 played sound "$at" 44100
now=$(frames sound)
quiet=$(peak sound $((now - 22050)) "$now")
[ "$quiet" -lt 100 ] && ok "opening the song does not start it (peak $quiet)" ||
  fail "the song sounds before Play (peak $quiet)"

at=$(frames sound)
to 300 460; press; release  # Play
loud=0
sounds() { loud=$(peak sound "$at" "$(frames sound)"); [ "$loud" -gt 300 ]; }
within 20 sounds && ok "after Play the song chosen in the dialog sounds (peak $loud)" ||
  fail "after Play the sound is silent (peak $loud after the click)"

stop_window
[ "$status" -eq 0 ] && ok "asked to quit, status 0" || fail "asked to quit, status $status"

[ $failures -eq 0 ] && echo "open song e2e: all passed" || echo "open song e2e: $failures failed"
exit $((failures != 0))
