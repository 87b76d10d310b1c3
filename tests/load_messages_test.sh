#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# What a person at a terminal is told, headless: a song named on the command
# line that cannot be loaded gives one line on stderr naming it and the
# reason (and a second for a MIDI file, or for words joined into a name when
# the first alone is a song); the run writes its outputs as ever and ends
# with status 1, or 0 with --allow-missing-song. A song that loads gives no
# line and status 0. A usage error gives its message and one line pointing
# at --help, status 2.
#   load_messages_test.sh VORSEL_BINARY SOURCE_DIR
vorsel=$(realpath "$1")
source_dir=$(realpath "$2")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
cd "$tmp"

# The fixtures: magic, version (a float, given as its four bytes in octal),
# channels, 16 bytes an instrument, rows, an enabled flag a channel, notes.
int16() { printf "\\$(printf %o $(($1 & 255)))\\$(printf %o $((($1 >> 8) & 255)))"; }
song() {  # song FILE VERSION_BYTES CHANNELS ROWS
  {
    printf 'Vorsel'; printf "$2"; int16 "$3"
    [ "$3" -gt 0 ] && head -c $((16 * $3)) /dev/zero
    int16 "$4"
    i=0; while [ $i -lt "$3" ]; do int16 1; i=$((i + 1)); done
    head -c 8 /dev/zero
  } >"$1"
}
v111='\173\024\216\077' v112='\051\134\217\077' nan='\000\000\300\177' zero='\000\000\000\000'
: >EMPTY.VSL
printf 'V' >ONE.VSL
head -c 300 /dev/urandom | tr 'V' 'x' >NOISE.VSL
mkdir FOLDER.VSL
printf 'Vorsel' >MAGIC.VSL
song NEWER.VSL "$v112" 2 4
song NAN.VSL "$nan" 2 4
song HALF.VSL "$v111" 3 4 && head -c 30 HALF.VSL >CUT.VSL
song WIDE.VSL "$v111" 11 4
song NOROWS.VSL "$v111" 2 0
song HUGE.VSL "$v111" 10 3000
song ZERO.VSL "$zero" 2 4
song GOOD.VSL "$v111" 2 4
cp "$source_dir/songs/DEMO.VSL" Demo.vsl

check() {  # check TAIL EXPECTED_STDERR ("" for none) [OPTION...]
  tail=$1 want=$2
  shift 2
  rm -f shot.png
  "$vorsel" --headless --seconds 0.2 --screenshot shot.png "$@" "$tail" >out 2>err
  status=$?
  expected=0
  [ -n "$want" ] && [ $# -eq 0 ] && expected=1
  [ $status -eq $expected ] || fail "$tail $*: status $status, not $expected"
  [ -s shot.png ] || fail "$tail $*: no screenshot written"
  [ "$(cat err)" = "$want" ] || fail "$tail $*: stderr was: $(cat err)"
}
check missing.vsl "vorsel: cannot load missing.vsl: not found"
check empty.vsl "vorsel: cannot load empty.vsl: not a song: the file is empty"
check ONE.VSL "vorsel: cannot load ONE.VSL: not a song: one byte long"
check NOISE.VSL 'vorsel: cannot load NOISE.VSL: not a song: it does not begin with "Vorsel"'
check folder.vsl "vorsel: cannot load folder.vsl: a directory, not a song"
check MAGIC.VSL "vorsel: cannot load MAGIC.VSL: ends early: 6 bytes, which stop inside its header"
check CUT.VSL "vorsel: cannot load CUT.VSL: ends early: 30 bytes, which stop inside its header"
check NEWER.VSL "vorsel: cannot load NEWER.VSL: version 1.12 is too new (the newest this player reads is 1.11)"
check NAN.VSL "vorsel: cannot load NAN.VSL: not a song: its version is not a number"
check WIDE.VSL "vorsel: cannot load WIDE.VSL: impossible sizes: 11 channels (a song has 1 to 10)"
check NOROWS.VSL "vorsel: cannot load NOROWS.VSL: impossible sizes: 0 rows (a song has 1 at least)"
check HUGE.VSL "vorsel: cannot load HUGE.VSL: impossible sizes: 10 channels of 3000 rows (the player holds 32767 entries at most)"
# A MIDI file: how to make a song of it.
cp "$source_dir/songs/SAILOR.mid" scale.mid
check scale.mid "vorsel: cannot load scale.mid: not a song: it does not begin with \"Vorsel\"
vorsel: scale.mid is a MIDI file: vorsel-compose --from-midi scale.mid makes a song of it"
# Words joined as the original joined its command tail (vorsel *.VSL): said
# when the first word alone is a song.
check "DEMO.VSL GOOD.VSL" "vorsel: cannot load DEMO.VSL GOOD.VSL: not found
vorsel: the words were joined into one song name; DEMO.VSL alone names a song"
check "nothere.vsl GOOD.VSL" "vorsel: cannot load nothere.vsl GOOD.VSL: not found"
# --allow-missing-song: the same lines, status 0.
check missing.vsl "vorsel: cannot load missing.vsl: not found" --allow-missing-song
check NOISE.VSL 'vorsel: cannot load NOISE.VSL: not a song: it does not begin with "Vorsel"' --allow-missing-song
# Songs that load say nothing: any letter case, and a version of 0, which
# the command line plays as the program always did; so does a run with no
# song named.
check DEMO.VSL ""
check good.vsl ""
check zero.vsl ""
check "" ""
check DEMO.VSL "" --allow-missing-song

# Usage errors: the message, then one line pointing at --help.
for args in "--bogus" "--headless" "--headless --seconds x" "--opl nuked2" "--pass-rate 5" \
            "--headless --seconds 1 --gain 3" "--headless --seconds 1 --wav x.wav --gain 21" "--gain -3" \
            "--allow-missing-song" "--headless --seconds 1 --allow-missing-song=1"; do
  # shellcheck disable=SC2086
  "$vorsel" $args >out 2>err
  status=$?
  [ $status -eq 2 ] || fail "$args: status $status"
  [ "$(wc -l <err)" -eq 2 ] && head -n 1 err | grep -q '^vorsel: ' &&
    [ "$(tail -n 1 err)" = "Try 'vorsel --help' for the options." ] || fail "$args: stderr was: $(cat err)"
  [ -s out ] && fail "$args: stdout: $(cat out)"
done

# -h is --help.
"$vorsel" -h >out 2>err && cmp -s out "$("$vorsel" --help >help.txt; echo help.txt)" && [ ! -s err ] ||
  fail "-h: status $?, stdout not --help's"

[ $failures -eq 0 ] && echo "load messages: all passed" || echo "load messages: $failures failed"
exit $((failures != 0))
