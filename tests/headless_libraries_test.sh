#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# The libraries a headless run loads: libsndfile, with the codecs it brings,
# only when an audio file is written, and loaded then at its first use.
#   headless_libraries_test.sh VORSEL_BINARY SOURCE_DIR
vorsel=$(realpath "$1")
source_dir=$(realpath "$2")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
cd "$tmp"
cp "$source_dir/songs/DEMO.VSL" .

codecs='libsndfile|libFLAC|libvorbis|libopus|libogg|libmpg123|libmp3lame'
ldd "$vorsel" | grep -E "$codecs" && fail "vorsel links libsndfile or its codecs (above)"

# loaded RUN...: the libraries the dynamic loader opened for the run.
loaded() { LD_DEBUG=files LD_DEBUG_OUTPUT="$tmp/ld" "$vorsel" --headless --seconds 0.5 "$@" DEMO.VSL >out 2>err; }
opened() { cat "$tmp"/ld.* | grep -o 'file=[^ ]*' | sort -u; rm -f "$tmp"/ld.*; }
loaded --screenshot shot.png || fail "a run with a screenshot failed: $(cat err)"
opened >screenshot.txt
grep -E "$codecs" screenshot.txt && fail "a run without audio loaded libsndfile or a codec (above)"
loaded --wav song.wav || fail "a run with a WAV failed: $(cat err)"
opened >wav.txt
grep -q 'libsndfile' wav.txt || fail "a run with a WAV did not load libsndfile"
[ "$(od -An -c -N4 song.wav | tr -d ' ')" = RIFF ] && [ "$(stat -c %s song.wav)" -eq $((44 + 22050 * 4)) ] ||
  fail "the WAV is not 0.5 s of 16-bit stereo: $(stat -c %s song.wav) bytes"
loaded --audio song.flac || fail "a run with a FLAC failed: $(cat err)"
[ "$(od -An -c -N4 song.flac | tr -d ' ')" = fLaC ] || fail "song.flac is no FLAC"

[ $failures -eq 0 ] && echo "headless libraries: all checks passed"
[ $failures -eq 0 ]
