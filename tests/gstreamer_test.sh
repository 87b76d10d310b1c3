#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# vorseldec in GStreamer's own tools, with this build's plugin: typefinding
# by the magic through decodebin, the samples of the headless runner's WAV
# bit for bit (defaults, and core, card, loops and fade as properties),
# gst-discoverer-1.0's duration the song's first pass, seeks
# (tests/gstreamer/vorsel_gst_seek_test) landing on the same samples, what
# players do besides (tests/gstreamer/vorsel_gst_segment_test: stops,
# segment seeks, a non-flushing seek while paused, loops=0, playbin's
# positions), the video pad (tests/gstreamer/vorsel_gst_video_test: each
# picture the headless runner's screenshot at its time, the audio beside it
# the same samples), and a file that is no song refused with the player's
# reason, every pipeline ending. Every GStreamer tool and the player run
# under timeout, so a hang fails the test.
#   gstreamer_test.sh PLUGIN_DIR VORSEL SOURCE_DIR [SEEK_TEST [SEGMENT_TEST [VIDEO_TEST]]]
set -u
plugin_dir=$1 vorsel=$2 src=$3 seek_test=${4:-} segment_test=${5:-} video_test=${6:-}
fail() { echo "FAIL: $*"; exit 1; }
for tool in gst-launch-1.0:gstreamer1.0-tools gst-discoverer-1.0:gstreamer1.0-plugins-base-apps python3:python3; do
  command -v "${tool%%:*}" >/dev/null || fail "${tool%%:*} not found (scripts/install-deps.sh installs ${tool#*:})"
done
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
export GST_PLUGIN_PATH="$plugin_dir" GST_REGISTRY="$tmp/registry.bin"
# A tool that runs past its limit has hung: the test fails (status 124).
gst() { timeout -k 5 120 "$@"; }
headless() { timeout -k 5 120 "$vorsel" --headless "$@"; }
gst gst-inspect-1.0 vorseldec >/dev/null 2>&1 || fail "gst-inspect-1.0 does not find vorseldec in $plugin_dir"
cp "$src/songs/DEMO.VSL" "$src/songs/MINUET.VSL" "$tmp/"
cd "$tmp" || exit 1

# The data chunks of two WAV files: equal, or where they part.
same_samples() {
  python3 - "$1" "$2" <<'PY'
import struct, sys
def data(path):
    b = open(path, 'rb').read(); at = 12
    while at + 8 <= len(b):
        n = struct.unpack('<I', b[at + 4:at + 8])[0]
        if b[at:at + 4] == b'data': return b[at + 8:at + 8 + n]
        at += 8 + n + (n & 1)
    return b''
a, b = data(sys.argv[1]), data(sys.argv[2])
if a != b:
    i = next((i for i in range(min(len(a), len(b))) if a[i] != b[i]), min(len(a), len(b)))
    sys.exit('%s: %d bytes of samples, %s: %d; they part at frame %d' % (sys.argv[1], len(a), sys.argv[2], len(b), i // 4))
PY
}

headless --seconds 600 --loops 1 --wav ref.wav DEMO.VSL || fail "headless DEMO"
gst gst-launch-1.0 -q filesrc location=DEMO.VSL ! decodebin ! audioconvert ! wavenc ! filesink location=gst.wav ||
  fail "gst-launch-1.0 through decodebin"
same_samples ref.wav gst.wav || fail "decodebin's samples are not the headless runner's"

headless --seconds 600 --loops 2 --fade 2 --opl dosbox --card sb2 --wav ref2.wav MINUET.VSL ||
  fail "headless MINUET"
gst gst-launch-1.0 -q filesrc location=MINUET.VSL ! vorseldec core=dosbox card=sb2 loops=2 fade=2 ! wavenc ! \
  filesink location=gst2.wav || fail "gst-launch-1.0 with the properties"
same_samples ref2.wav gst2.wav || fail "with core, card, loops and fade, the samples are not the headless runner's"

# The duration: the first pass, to the nanosecond as GStreamer prints it.
frames=$(python3 - <<'PY'
import struct
b = open('ref.wav', 'rb').read(); at = 12
while at + 8 <= len(b):
    n = struct.unpack('<I', b[at + 4:at + 8])[0]
    if b[at:at + 4] == b'data': print(n // 4); break
    at += 8 + n + (n & 1)
PY
)
expected=$(python3 -c "
ns = $frames * 10**9 // 44100
print('%d:%02d:%02d.%09d' % (ns // 3600 // 10**9, ns // 60 // 10**9 % 60, ns // 10**9 % 60, ns % 10**9))")
gst gst-discoverer-1.0 DEMO.VSL > discovered.txt 2>&1 || { cat discovered.txt; fail "gst-discoverer-1.0"; }
grep -q "Duration: $expected" discovered.txt || { cat discovered.txt; fail "the duration is not $expected"; }
grep -q "Seekable: yes" discovered.txt || fail "not seekable"

if [ -n "$seek_test" ]; then
  gst "$seek_test" "$tmp/DEMO.VSL" ref.wav || fail "seeks through decodebin"
  gst "$seek_test" "$tmp/DEMO.VSL" ref.wav pull || fail "seeks on vorseldec pulling the file"
fi
if [ -n "$segment_test" ]; then
  # Past the first pass (72 s), for loops=0.
  headless --seconds 81 --loops 3 --wav ref3.wav DEMO.VSL || fail "headless DEMO, three passes"
  gst "$segment_test" "$tmp/DEMO.VSL" ref3.wav || fail "stops, segment seeks, a non-flushing seek, loops=0, playbin"
fi
if [ -n "$video_test" ]; then
  command -v compare >/dev/null || fail "compare not found (scripts/install-deps.sh installs imagemagick)"
  mkdir pictures
  gst "$video_test" "$tmp/DEMO.VSL" pictures 3 10 41 || fail "the video pad after seeks"
  for t in 3 10 41; do
    headless --seconds "$t" --screenshot "shot$t.png" DEMO.VSL || fail "headless screenshot at $t s"
    differing=$(timeout 60 compare -metric AE "shot$t.png" "pictures/$t.ppm" null: 2>&1)
    [ "$differing" = 0 ] || fail "the picture at $t s is not the headless screenshot: $differing pixels differ"
  done
  # With the video pad linked the audio is cut at the pictures' times: the
  # same samples.
  gst gst-launch-1.0 -q filesrc location=DEMO.VSL ! vorseldec name=d d.src ! queue ! wavenc ! \
    filesink location=gst-video.wav d.video ! queue ! fakesink || fail "gst-launch-1.0 with the video pad"
  same_samples ref.wav gst-video.wav || fail "beside the video pad, the samples are not the headless runner's"
fi

# The tags, and no warning of GStreamer's (a stream that starts unannounced).
gst gst-launch-1.0 -t filesrc location=DEMO.VSL ! vorseldec ! fakesink > tags.txt 2>&1 || { cat tags.txt; fail "tags"; }
for tag in 'title: DEMO.VSL' 'audio codec: Vorsel FM song, 7 channels (sb16, nuked)' 'duration: '"$(python3 -c "print($frames * 10**9 // 44100)")"; do
  grep -qF "$tag" tags.txt || { cat tags.txt; fail "no tag '$tag'"; }
done
! grep -E 'WARNING|CRITICAL' tags.txt || fail "GStreamer warns"

# gst-play-1.0 plays to the end with the duration shown, and starts where told.
gst gst-play-1.0 --no-interactive --audiosink='fakesink sync=false' DEMO.VSL < /dev/null 2>&1 | tr '\r' '\n' > play.txt
grep -q '/ 0:01:12.0' play.txt && grep -q 'Reached end of play list' play.txt || { cat play.txt; fail "gst-play-1.0"; }
gst gst-play-1.0 --no-interactive -s 60 --audiosink='fakesink sync=false' DEMO.VSL < /dev/null 2>&1 | tr '\r' '\n' > play60.txt
first=$(sed -n '/^Prerolled/,$p' play60.txt | grep -m1 -o '^0:0[0-9]:[0-9.]* / 0:01:12.0')
case $first in 0:01:0*|0:01:1*) ;; *) cat play60.txt; fail "gst-play-1.0 -s 60 began at '$first'";; esac

# Typefinding: a song under another name by its magic; a .vsl that is no
# song by its name, so that vorseldec gives the reason.
cp DEMO.VSL song.bin
gst gst-discoverer-1.0 song.bin > discovered-bin.txt 2>&1
grep -q "Duration: $expected" discovered-bin.txt || { cat discovered-bin.txt; fail "a song named .bin not found by its magic"; }
printf 'Vorzel and more bytes' > nosong.vsl
gst gst-discoverer-1.0 nosong.vsl > discovered-nosong.txt 2>&1
grep -qF 'does not begin with "Vorsel"' discovered-nosong.txt || { cat discovered-nosong.txt; fail "a .vsl that is no song is not given to vorseldec"; }

# Files that are no song: each refused with its reason, and the pipeline ends.
# vorseldec set to PAUSED with its pipeline refuses in that state change;
# gst-launch-1.0 would wait forever for a refusal posted from a streaming
# thread before its main loop runs. Six side by side, so that a refusal comes
# while gst-launch-1.0 is still starting. Through decodebin the refusal comes
# from the streaming thread, as any decoder's does: gst-discoverer-1.0 hears it.
printf 'Vorzel and more bytes' > BAD.VSL
head -c 40 DEMO.VSL > CUT.VSL
{ cat DEMO.VSL; head -c 1100000 /dev/zero; } > LONG.VSL
for case in 'BAD.VSL:vorseldec:does not begin with "Vorsel"' 'CUT.VSL:vorseldec:ends early: 40 bytes' \
  'LONG.VSL:vorseldec:longer than any song'; do
  file=${case%%:*} rest=${case#*:}
  elements=${rest%%:*} reason=${rest#*:}
  for run in 1 2 3 4 5 6; do
    gst gst-launch-1.0 -q filesrc location="$file" ! $elements ! fakesink > "refused$run.txt" 2>&1 &
    eval "pid$run=$!"
  done
  for run in 1 2 3 4 5 6; do
    eval "wait \$pid$run"
    status=$?
    [ "$status" -ne 124 ] && [ "$status" -ne 137 ] || fail "$file through $elements: gst-launch-1.0 hung"
    [ "$status" -ne 0 ] || { cat "refused$run.txt"; fail "$file through $elements played"; }
    grep -qF "$reason" "refused$run.txt" || { cat "refused$run.txt"; fail "$file through $elements: not refused with '$reason'"; }
  done
done
for case in 'CUT.VSL:ends early: 40 bytes' 'LONG.VSL:longer than any song'; do
  file=${case%%:*} reason=${case#*:}
  gst gst-discoverer-1.0 "$file" > discovered-no-song.txt 2>&1
  [ $? -ne 124 ] || fail "gst-discoverer-1.0 hung on $file"
  grep -qF "$reason" discovered-no-song.txt || { cat discovered-no-song.txt; fail "gst-discoverer-1.0 gives no reason for $file"; }
done
echo "vorseldec: the headless runner's samples, duration and refusals"
