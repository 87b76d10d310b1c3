#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# The Audacious input plugin in a real Audacious: `audacious --headless` in a
# scratch copy (Audacious finds its plugins beside its binary: there, this
# build's plugin, the file writer and a dummy SDL output to start on), driven
# by audtool inside dbus-run-session. It checks the length Audacious shows
# (the first pass; with loops, the whole render), the samples the file
# writer writes (the headless runner's WAV bit for bit, with the defaults and
# with the plugin's settings core, card, loops and fade), a seek (what comes
# after it is the headless samples from the seek's time on), and a file that
# is no song refused with the player's reason. Everything runs under timeout.
#   audacious_test.sh PLUGIN VORSEL SOURCE_DIR
set -u
plugin=$1 vorsel=$2 src=$3
fail() { echo "FAIL: $*"; [ -f "${log:-}" ] && sed 's/^/  audacious: /' "$log"; exit 1; }
for tool in audacious:audacious audtool:audacious dbus-run-session:dbus python3:python3; do
  command -v "${tool%%:*}" >/dev/null || fail "${tool%%:*} not found (scripts/install-deps.sh installs ${tool#*:})"
done
plugin_dir=$(pkg-config --variable=plugin_dir audacious) || fail "pkg-config does not know audacious"
[ -f "$plugin_dir/Output/filewriter.so" ] || fail "no file writer in $plugin_dir (audacious-plugins)"
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 1

# Audacious relocates its plugin directory by where its binary is.
bindir=$(dirname "$(command -v audacious)")
root=$tmp/root
mkdir -p "$root$bindir" "$root$plugin_dir/Input" "$root$plugin_dir/Output" "$root$plugin_dir/Container" out
cp "$(command -v audacious)" "$root$bindir/"
ln -s "$plugin" "$root$plugin_dir/Input/"
for p in Output/filewriter.so Output/sdlout.so Container/audpl.so; do ln -s "$plugin_dir/$p" "$root$plugin_dir/$p"; done
cp "$src/songs/DEMO.VSL" "$src/songs/MINUET.VSL" .
printf 'Vorzel and more bytes' > NOSONG.VSL

# One Audacious session with the plugin's settings ($1, config lines), the
# commands of $2 run by sh inside it.
session() {
  rm -rf config && mkdir -p config/audacious
  cat > config/audacious/config <<EOF
[audacious]
output_bit_depth=16

[filewriter]
fileext=0
filenamefromtags=FALSE
save_original=FALSE
file_path=file://$tmp/out
use_suffix=FALSE

[vorsel]
$1
EOF
  log=$tmp/audacious.log
  XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data XDG_CACHE_HOME=$tmp/cache HOME=$tmp SDL_AUDIODRIVER=dummy \
    timeout -k 5 120 dbus-run-session -- sh -c '
      "$0" --headless -V > "$1" 2>&1 &
      # Audacious answers on the bus while it still registers its plugins,
      # and says nothing of choosing one it does not know yet: the file
      # writer is chosen until it is the one.
      until audtool plugin-enable filewriter on 2>/dev/null && audtool plugin-is-enabled filewriter; do sleep 0.05; done
      audtool playlist-clear
      '"$2"'
      audtool shutdown
      wait' "$root$bindir/audacious" "$log"
  status=$?
  [ $status -ne 124 ] && [ $status -ne 137 ] || fail "Audacious did not finish (timeout)"
  [ $status -eq 0 ] || fail "the Audacious session failed ($status)"
}
# Plays file $1 to its end (a session's command), printing the length the
# playlist shows once Audacious has read it.
play='{ audtool playlist-addurl "file://$PWD/$1"
      [ "$1" = NOSONG.VSL ] || until [ -n "$(audtool playlist-song-length-frames 1)" ]; do sleep 0.05; done
      audtool playlist-song-length-frames 1
      audtool playback-play
      until audtool playback-stopped; do sleep 0.05; done
      audtool playlist-clear; }'

# WAV data chunks compared: equal; or, with a seek frame, the output is the
# reference up to some frame before the seek and from the seek on.
compare() {
  python3 - "$@" <<'PY'
import struct, sys
def data(path):
    b = open(path, 'rb').read(); at = 12
    while at + 8 <= len(b):
        n = struct.unpack('<I', b[at + 4:at + 8])[0]
        if b[at:at + 4] == b'fmt ' and b[at + 8:at + 24] != bytes.fromhex('0100020044ac000010b1020004001000'):
            sys.exit('%s is not 16-bit stereo at 44100 Hz' % path)
        if b[at:at + 4] == b'data': return b[at + 8:at + 8 + n]
        at += 8 + n + (n & 1)
    sys.exit('%s has no data' % path)
ref, out = data(sys.argv[1]), data(sys.argv[2])
if len(sys.argv) == 3:
    if ref != out:
        i = next((i for i in range(min(len(ref), len(out))) if ref[i] != out[i]), min(len(ref), len(out)))
        sys.exit('%d frames, the reference %d; they part at frame %d' % (len(out) // 4, len(ref) // 4, i // 4))
else:
    seek = int(sys.argv[3]) * 4
    before = len(out) - (len(ref) - seek)
    if not 0 <= before <= seek:
        sys.exit('%d frames: not the reference up to the seek and from it on' % (len(out) // 4))
    if out[:before] != ref[:before] or out[before:] != ref[seek:]:
        sys.exit('after %d frames the seek to frame %d is not the reference' % (before // 4, seek // 4))
PY
}
# The frames of a WAV's data chunk (other chunks, such as a loop's, may follow).
frames() {
  python3 - "$1" <<'PY'
import struct, sys
b = open(sys.argv[1], 'rb').read(); at = 12
while at + 8 <= len(b):
    n = struct.unpack('<I', b[at + 4:at + 8])[0]
    if b[at:at + 4] == b'data': print(n // 4); break
    at += 8 + n + (n & 1)
PY
}
milliseconds() { python3 -c "print(round($1 * 1000 / 44100))"; }

"$vorsel" --headless --seconds 600 --loops 1 --wav ref.wav DEMO.VSL || fail "headless DEMO"
"$vorsel" --headless --seconds 600 --loops 2 --fade 2 --opl dosbox --card sb2 --wav ref2.wav MINUET.VSL ||
  fail "headless MINUET"

# The defaults: DEMO played, then played with a seek to 60 s, then a file
# that is no song.
session "" "set -- DEMO.VSL; $play > length.txt
  audtool playlist-addurl \"file://\$PWD/DEMO.VSL\"
  audtool playback-play
  until audtool playback-playing; do sleep 0.01; done
  audtool playback-seek 60
  until audtool playback-stopped; do sleep 0.05; done
  audtool playlist-clear
  set -- NOSONG.VSL; $play"
[ "$(cat length.txt)" = "$(milliseconds "$(frames ref.wav)")" ] ||
  fail "Audacious shows DEMO's length as '$(cat length.txt)' ms, not its first pass"
compare ref.wav out/DEMO.wav || fail "Audacious's samples of DEMO are not the headless runner's"
compare ref.wav out/DEMO-1.wav 2646000 || fail "the seek to 60 s in Audacious"
grep -qF '[openSong]: NOSONG.VSL: not a song: it does not begin with "Vorsel"' "$log" || fail "no reason for the file that is no song"
[ ! -e out/NOSONG.wav ] || fail "the file that is no song played"

# The settings: core, card, loops and fade.
session "core=2
card=0
loops=2
fade=2" "set -- MINUET.VSL; $play > length.txt"
[ "$(cat length.txt)" = "$(milliseconds "$(frames ref2.wav)")" ] ||
  fail "Audacious shows MINUET's length with two loops as '$(cat length.txt)' ms"
compare ref2.wav out/MINUET.wav || fail "with core, card, loops and fade, Audacious's samples are not the headless runner's"
echo "Audacious: the headless runner's samples and lengths, a seek, the settings and a refusal"
