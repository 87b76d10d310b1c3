#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# Dropping files on a real window on a virtual X display, by the X
# drag-and-drop protocol: a file that is no song beeps, and stderr says why; a
# song named on the command line that cannot be loaded is named there too; a
# song opens as from
# FILE, Open (its label in the menu bar, playback stopped until Play); F12
# switches the OPL core and F11 the card while it plays, without a gap, the
# title naming both. SDL's disk audio driver writes the sound. Exit 77 (skipped) only when Xvfb is missing.
#   drop_e2e.sh VORSEL_BINARY SOURCE_DIR XDND_DROP_BINARY
set -u
vorsel=$(realpath "$1")
source_dir=$(realpath "$2")
drop=$(realpath "$3")

e2e_name=drop
e2e_tools="import convert"
. "$(dirname "$0")/common.sh"
mkdir "$work/My Songs"
cp "$source_dir/songs/DEMO.VSL" "$work/My Songs/The Demo Song.vsl"
printf 'not a song\n' >"$work/notes.txt"
cd "$work"

# The longest run of frames within +-50 of silence from frame $1 to $2.
longest_quiet() {
  od -An -v -t d2 -w4 "$work/sound.raw" |
    awk -v from="$1" -v to="$2" 'NR > from && NR <= to {
      q = ($1 < 50 && $1 > -50 && $2 < 50 && $2 > -50); run = q ? run + 1 : 0; if (run > m) m = run }
      END { print m + 0 }'
}
# White pixels of the menu bar's label area, at the window's scale.
label_pixels() {
  import -window "$wid" "$work/$1.png"
  convert "$work/$1.png" -crop "$((330 * scale))x$((12 * scale))+$((302 * scale))+$((8 * scale))" +repage \
    -fill black +opaque white -format "%[fx:round(mean*w*h)]" info:
}
labelled() { label=$(label_pixels after); [ "$label" -gt $((no_label + 100)) ]; }
said() { grep -q "$1" "$work/sound.err"; }
# The loudest sample of the last N frames.
recent_peak() { now=$(frames sound); peak sound $((now - $1)) "$now"; }
beeped() { beep=$(peak sound "$before" "$(frames sound)"); [ "$beep" -gt 3000 ]; }
# The song sounds after frame $1.
sounds() { loud=$(peak sound "$1" "$(frames sound)"); [ "$loud" -gt 300 ]; }

start_window sound
no_label=$(label_pixels before)

# A file that is no song: the beep of a failed open.
before=$(frames sound)
"$drop" "$wid" "$work/notes.txt" || fail "the window did not take the dropped text file"
beep=0
within 10 beeped && ok "a dropped file that is no song beeps (peak $beep)" || fail "no beep after a bad drop (peak $beep)"
within 10 said "cannot open" &&
  grep -qxF "vorsel: cannot open $work/notes.txt: not a song: it does not begin with \"Vorsel\"" "$work/sound.err" &&
  ok "stderr names the dropped file and why it is no song" || fail "stderr after the bad drop: $(cat "$work/sound.err")"

# The song: opened, labelled, and still stopped (once the beep has died
# away, so that only what follows the drop is heard).
beep_over() { [ "$(recent_peak 4410)" -lt 100 ]; }
within 10 beep_over || fail "the beep went on"
"$drop" "$wid" "$work/My Songs/The Demo Song.vsl" || fail "the window did not take the dropped song"
label=$no_label
within 10 labelled && ok "the dropped song's label shows in the menu bar ($no_label, then $label white pixels)" ||
  fail "no label after the drop ($no_label, then $label white pixels)"
at=$(frames sound)
within 20 played sound "$at" 22050
quiet=$(peak sound "$at" "$(frames sound)")
[ "$quiet" -lt 100 ] && ok "the dropped song does not start by itself (peak $quiet)" || fail "sound before Play (peak $quiet)"

# Play: the button at screen 300,460.
at=$(frames sound)
to 300 460; press; release
loud=0
within 20 sounds "$at" && ok "after Play the dropped song sounds (peak $loud)" || fail "after Play silence (peak $loud)"

# F12 while it plays: the next core, the sound going on through the switch
# (a second of it).
xdotool windowfocus --sync "$wid"
at=$(frames sound)
xdotool key --window "$wid" F12
within 10 said "OPL core ym3812" && ok "F12 switches to the next core (ym3812)" || fail "F12 said nothing of a core"
within 20 played sound "$at" 44100
now=$(frames sound)
gap=$(longest_quiet "$at" "$now")
after=$(recent_peak 22050)
[ "$gap" -lt 1024 ] && [ "$after" -gt 300 ] && ok "the song goes on through the switch (longest quiet stretch $gap frames, peak $after)" ||
  fail "a gap at the switch: $gap quiet frames, peak $after after it"

# The title names the card and the core; F11 switches to the next card, the
# song going on through that switch too.
title=$(xdotool getwindowname "$wid")
[ "$title" = "vorsel - Sound Blaster 16 (OPL3) - ym3812" ] && ok "the title names the card and the core ($title)" ||
  fail "the title is '$title'"
at=$(frames sound)
xdotool key --window "$wid" F11
within 10 said "card sb2, Sound Blaster 2.0 (OPL2)" && ok "F11 switches to the next card (sb2)" || fail "F11 said nothing of a card"
titled() { title=$(xdotool getwindowname "$wid"); [ "$title" = "vorsel - Sound Blaster 2.0 (OPL2) - ym3812" ]; }
within 10 titled && ok "the title follows ($title)" || fail "the title is '$title'"
within 20 played sound "$at" 44100
now=$(frames sound)
gap=$(longest_quiet "$at" "$now")
after=$(recent_peak 22050)
[ "$gap" -lt 1024 ] && [ "$after" -gt 300 ] && ok "the song goes on through the card switch (longest quiet stretch $gap frames, peak $after)" ||
  fail "a gap at the card switch: $gap quiet frames, peak $after after it"

stop_window
[ "$status" -eq 0 ] && ok "asked to quit, status 0" || fail "asked to quit, status $status"
grep -q "cannot open.*Demo Song" "$work/sound.err" && fail "the dropped song was reported: $(cat "$work/sound.err")"

# A song on the command line that is not there: the window opens as ever,
# and stderr has one line for it (beside any other, such as underruns).
start_window missing "no such song.vsl"
stop_window
[ "$status" -eq 0 ] && [ "$(grep -c "^vorsel: cannot" "$work/missing.err")" -eq 1 ] &&
  grep -qxF "vorsel: cannot load no such song.vsl: not found" "$work/missing.err" &&
  ok "the window says once on stderr that the song named is not found, status 0" ||
  fail "a missing song in the window: status $status, stderr: $(cat "$work/missing.err")"

[ $failures -eq 0 ] && echo "drop e2e: all passed" || echo "drop e2e: $failures failed"
exit $((failures != 0))
