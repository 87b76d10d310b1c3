#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# vorsel-compose on the command line: a bad score exits 1 and writes nothing;
# a good one writes its song and says so, the song decompiles to a score
# giving the same bytes, and the timeline has a header over its columns. No
# output replaces the input, follows a link or touches a file of the user's;
# a name holding anything but a regular file is a usage error.
compose=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
printf 'vorsel 1.11\nchannels 1\ninstrument 1 piano\n1: H4\n' > bad.vsc
if "$compose" bad.vsc 2> err.txt; then echo "a bad score compiled"; exit 1; fi
grep -q '^bad.vsc:4:4: error: unknown note' err.txt || { cat err.txt; exit 1; }
[ ! -e bad.vsl ] || { echo "a bad score wrote a file"; exit 1; }
expect() {  # expect FILE LINE: FILE holds exactly LINE
  [ "$(cat "$1")" = "$2" ] || { printf 'expected "%s", got:\n' "$2"; cat "$1"; exit 1; }
}
int16() { od -An -t d2 -j "$2" -N 2 "$1" | tr -d ' '; }  # int16 SONG OFFSET
rows() { int16 "$1" $((12 + 16 * $(int16 "$1" 10))); }   # notes per channel, after the instruments
# Two quarters at 120 a minute: one loop is a second.
printf 'vorsel 1.11\nchannels 2\ninstrument 1 piano\ninstrument 2 bass\n1: C4/4 D4 end\n2: C3/2\n' > good.vsc
"$compose" good.vsc > out.txt || exit 1
expect out.txt "wrote good.vsl: 2 channels, $(rows good.vsl) rows, one loop 1.00 s"
"$compose" --decompile good.vsl > out.txt || { echo "--decompile without -o printed no score"; exit 1; }
grep -q '^vorsel 1.11$' out.txt || { cat out.txt; exit 1; }
"$compose" --decompile good.vsl -o again.vsc > out.txt || exit 1
expect out.txt "wrote again.vsc"
"$compose" again.vsc -o again.vsl > out.txt || exit 1
grep -q "^wrote again.vsl: 2 channels, $(rows good.vsl) rows, one loop " out.txt || { cat out.txt; exit 1; }
cmp good.vsl again.vsl || exit 1
printf 'vorsel 1.11\nchannels 1\ninstrument 1 piano\n1: C4/4\n' > loop.vsc
"$compose" loop.vsc > out.txt 2>/dev/null || exit 1
expect out.txt "wrote loop.vsl: 1 channel, $(rows loop.vsl) rows, no 'end' (each channel starts again on its own)"
"$compose" --timeline good.vsc > out.txt || exit 1
[ "$(head -n 1 out.txt)" = "channel note score_ms player_ms" ] || { echo "no timeline header"; cat out.txt; exit 1; }
[ "$(sed -n 2p out.txt | cut -d' ' -f1-3)" = "1 C4 0.0" ] || { echo "no first note under the header"; cat out.txt; exit 1; }
# The input is never the output, by name or through a link.
cp good.vsc keep.vsc
ln -s good.vsc link.vsl
for out in good.vsc ./good.vsc link.vsl; do
  if "$compose" good.vsc -o "$out" 2> err.txt; then echo "good.vsc compiled over $out"; exit 1; fi
  grep -q 'is the input itself' err.txt || { cat err.txt; exit 1; }
  cmp -s good.vsc keep.vsc || { echo "-o $out changed the score"; exit 1; }
done
cp good.vsl keep.vsl
if "$compose" --decompile good.vsl -o good.vsl 2>/dev/null; then echo "a song decompiled over itself"; exit 1; fi
cmp -s good.vsl keep.vsl || { echo "the song was changed"; exit 1; }
# An output that is a link is refused before any work; the link and what it
# points at stay.
printf 'mine\n' > victim.txt
ln -s victim.txt song-link.vsl
if "$compose" good.vsc -o song-link.vsl 2> err.txt; then echo "a song was written at a link"; exit 1; fi
grep -q '^vorsel-compose: song-link.vsl: is a symbolic link' err.txt || { cat err.txt; exit 1; }
[ "$(cat victim.txt)" = mine ] && [ -L song-link.vsl ] || { echo "the link or its file changed"; exit 1; }
# A file of the user's beside the output is left alone, and a failed write
# leaves nothing behind.
for name in good.vsl.tmp .good.vsl.tmp; do printf 'mine\n' > $name; done
"$compose" good.vsc > /dev/null || exit 1
for name in good.vsl.tmp .good.vsl.tmp; do
  [ "$(cat $name)" = mine ] || { echo "$name was overwritten"; exit 1; }
done
mkdir full
"$compose" good.vsc -o full 2> err.txt
[ $? = 2 ] || { echo "a song was written over a directory, or not refused as a usage error"; exit 1; }
grep -q '^vorsel-compose: full: is a directory$' err.txt || { cat err.txt; exit 1; }
[ -z "$(ls -A full)" ] && [ "$(ls -A | grep -c 'full\.')" = 0 ] || { echo "a failed write left a file"; ls; exit 1; }
# --version, -h as --help; a MIDI file given as a score: one line saying
# how to make a song of it, status 1, nothing written.
expect_run() {  # expect_run STATUS STDOUT_PATTERN STDERR_LINE ARGS...: grep patterns, "" for empty
  want=$1 out=$2 err=$3; shift 3
  "$compose" "$@" >out.txt 2>err.txt; got=$?
  [ $got = "$want" ] || { echo "$*: status $got, not $want"; cat out.txt err.txt; exit 1; }
  if [ -z "$out" ]; then [ ! -s out.txt ]; else grep -q "$out" out.txt; fi || { echo "$*: stdout:"; cat out.txt; exit 1; }
  [ "$(cat err.txt)" = "$err" ] || { echo "$*: stderr:"; cat err.txt; exit 1; }
}
printf 'MThd\000\000\000\006\000\000\000\001\001\340' > scale.mid
expect_run 0 '^vorsel-compose [0-9][0-9.]*$' "" --version
expect_run 0 '^usage: vorsel-compose' "" -h
expect_run 0 '^usage: vorsel-compose' "" --help
expect_run 1 "" "vorsel-compose: scale.mid is a MIDI file, not a score: vorsel-compose --from-midi scale.mid makes a song of it" scale.mid
[ ! -e scale.vsl ] || { echo "a MIDI file as a score wrote a song"; exit 1; }
echo "vorsel-compose: errors write nothing; decompiled songs compile back; no output replaces a file it should not"
