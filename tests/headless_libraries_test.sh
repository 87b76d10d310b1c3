#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# The libraries a headless run loads, each at its first use: libsndfile,
# with the codecs it brings, only when an audio file is written through it
# (not a FLAC of the default quality, the player's own), and libsamplerate
# only for Opus; libpng only
# for a screenshot; libadplug's OPL cores (the module vorsel-opl-cores.so)
# only when audio is rendered; libvterm only for the DOS Shell's screen.
# Without the module, such a run fails saying
# where it looked, and leaves its outputs as they were.
#   headless_libraries_test.sh VORSEL_BINARY SOURCE_DIR
vorsel=$(realpath "$1")
source_dir=$(realpath "$2")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
cd "$tmp"
cp "$source_dir/songs/DEMO.VSL" .

codecs='libsndfile|libFLAC|libvorbis|libopus|libogg|libmpg123|libmp3lame|libsamplerate'
cores='libadplug|libbinio|vorsel-opl-cores'
png='libpng16|libz\.'
ldd "$vorsel" | grep -E "$codecs|$cores|$png" && fail "vorsel links libsndfile, its codecs, the OPL cores or libpng (above)"

# loaded RUN...: the libraries the dynamic loader opened for the run.
loaded() { LD_DEBUG=files LD_DEBUG_OUTPUT="$tmp/ld" timeout -k 5 60 "$vorsel" --headless --seconds 0.5 "$@" DEMO.VSL >out 2>err; }
opened() { cat "$tmp"/ld.* | grep -o 'file=[^ ]*' | sort -u; rm -f "$tmp"/ld.*; }
loaded --screenshot shot.png || fail "a run with a screenshot failed: $(cat err)"
opened >screenshot.txt
grep -E "$codecs|$cores" screenshot.txt && fail "a run without audio loaded libsndfile, a codec or the OPL cores (above)"
loaded --wav song.wav || fail "a run with a WAV failed: $(cat err)"
opened >wav.txt
grep -q 'libsndfile' wav.txt || fail "a run with a WAV did not load libsndfile"
grep -q 'vorsel-opl-cores.so' wav.txt && grep -q 'libadplug' wav.txt || fail "a run with a WAV did not load the OPL cores"
grep -E "$png" wav.txt && fail "a run without a screenshot loaded libpng (above)"
grep -q 'libpng16' screenshot.txt || fail "a run with a screenshot did not load libpng"
[ "$(od -An -c -j1 -N3 shot.png | tr -d ' ')" = PNG ] || fail "shot.png is no PNG"
[ "$(od -An -c -N4 song.wav | tr -d ' ')" = RIFF ] && [ "$(stat -c %s song.wav)" -eq $((44 + 22050 * 4)) ] ||
  fail "the WAV is not 0.5 s of 16-bit stereo: $(stat -c %s song.wav) bytes"
# A FLAC of the default quality is the player's own; above it, libFLAC's.
loaded --audio song.flac || fail "a run with a FLAC failed: $(cat err)"
opened >flac.txt
[ "$(od -An -c -N4 song.flac | tr -d ' ')" = fLaC ] || fail "song.flac is no FLAC"
grep -E "$codecs" flac.txt && fail "a run with a FLAC of the default quality loaded libsndfile or a codec (above)"
loaded --audio smaller.flac --audio-quality 1 || fail "a run with a FLAC of quality 1 failed: $(cat err)"
opened >flac1.txt
grep -q 'libFLAC' flac1.txt || fail "a run with a FLAC of quality 1 did not load libFLAC"
grep -q 'libsamplerate' wav.txt flac1.txt && fail "a run without Opus loaded libsamplerate"
loaded --audio song.opus || fail "a run with an Opus file failed: $(cat err)"
opened >opus.txt
grep -q 'libsamplerate' opus.txt || fail "a run with an Opus file did not load libsamplerate"
[ "$(od -An -c -N4 smaller.flac | tr -d ' ')" = fLaC ] || fail "smaller.flac is no FLAC"

# libvterm only with the DOS Shell's screen (FILE, DOS Shell: its refusal
# without --allow-shell); without libvterm the same lines are on the screen,
# and a shell that may start says why it cannot.
ldd "$vorsel" | grep libvterm && fail "vorsel links libvterm (above)"
grep -q libvterm screenshot.txt wav.txt && fail "a run without the DOS Shell loaded libvterm"
printf '1.0 mouse 50 10 left\n1.02 mouse 50 52 left\n1.04 mouse 50 52\n1.3 textdump screen.txt\n1.4 key x\n' >shell.script
LD_DEBUG=files LD_DEBUG_OUTPUT="$tmp/ld" "$vorsel" --headless --seconds 2 --script shell.script DEMO.VSL >out 2>err ||
  fail "a run with the DOS Shell failed: $(cat err)"
opened | grep -q libvterm || fail "a run with the DOS Shell did not load libvterm"
grep -q "^The command interpreter could not be started\." screen.txt || fail "the DOS Shell's screen: $(cat screen.txt)"
mv screen.txt with-libvterm.txt
mkdir -p novterm && : >novterm/libvterm.so.0
LD_LIBRARY_PATH="$tmp/novterm" "$vorsel" --headless --seconds 2 --script shell.script DEMO.VSL >out 2>err ||
  fail "a run with the DOS Shell and no libvterm failed: $(cat err)"
cmp -s screen.txt with-libvterm.txt || fail "without libvterm the DOS Shell's screen differs: $(cat screen.txt)"
LD_LIBRARY_PATH="$tmp/novterm" "$vorsel" --headless --allow-shell --seconds 2 --script shell.script DEMO.VSL >out 2>err ||
  fail "a run with a shell allowed and no libvterm failed: $(cat err)"
grep -q "^The command interpreter could not be started\." screen.txt &&
  grep -q "^$tmp/novterm/libvterm.so.0: file too short" screen.txt || fail "no libvterm, a shell allowed: $(cat screen.txt)"

# Without the cores' module: audio cannot be rendered, and the run says so
# once; the old file stays. A run without audio needs no module.
mkdir -p alone/bin && cp "$vorsel" alone/bin/vorsel
echo old >kept.wav
timeout -k 5 60 alone/bin/vorsel --headless --seconds 0.5 --wav kept.wav DEMO.VSL >out 2>err
status=$?
[ $status -eq 1 ] || fail "no OPL cores: status $status"
[ "$(cat err)" = "vorsel: no OPL cores: $tmp/alone/bin/../libexec/vorsel/vorsel-opl-cores.so is missing" ] ||
  fail "no OPL cores: stderr was: $(cat err)"
[ "$(cat kept.wav)" = old ] && [ "$(ls -A | grep -c kept)" -eq 1 ] || fail "no OPL cores: kept.wav changed: $(ls -A)"
timeout -k 5 60 alone/bin/vorsel --headless --seconds 0.1 --screenshot alone.png DEMO.VSL >out 2>err && [ -s alone.png ] ||
  fail "a run without audio and without the cores' module: $(cat err)"
# A module that cannot be loaded: the loader's reason, once.
mkdir -p alone/libexec/vorsel && : >alone/libexec/vorsel/vorsel-opl-cores.so
timeout -k 5 60 alone/bin/vorsel --headless --seconds 0.5 --wav kept.wav DEMO.VSL >out 2>err
status=$?
[ $status -eq 1 ] && [ "$(wc -l <err)" -eq 1 ] &&
  grep -q "^vorsel: no OPL cores: $tmp/alone/bin/../libexec/vorsel/vorsel-opl-cores.so: file too short$" err ||
  fail "an unloadable module: status $status, stderr: $(cat err)"
[ "$(cat kept.wav)" = old ] || fail "an unloadable module: kept.wav changed"
# ...and found in libexec as installed.
cp "$(dirname "$vorsel")/vorsel-opl-cores.so" alone/libexec/vorsel/
timeout -k 5 60 alone/bin/vorsel --headless --seconds 0.5 --wav kept.wav DEMO.VSL >out 2>err &&
  [ "$(stat -c %s kept.wav)" -eq $((44 + 22050 * 4)) ] || fail "the cores in libexec: $(cat err)"

[ $failures -eq 0 ] && echo "headless libraries: all checks passed"
[ $failures -eq 0 ]
