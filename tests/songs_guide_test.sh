#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# The songs guide as a new user meets it: every command of the sh blocks of
# songs/README.md, in order, pasted into a fresh copy of the source tree (its
# files as git tracks them; nothing built). A command "in the window" runs
# under a virtual display and passes when it is still playing after five
# seconds, and ends when asked to before its X server goes. Skipped (77) only when the source is not a git checkout.
#   songs_guide_test.sh SOURCE_DIR
set -u
src=$(realpath "$1")
fail() { echo "FAIL: $*"; exit 1; }
git -C "$src" rev-parse --git-dir >/dev/null 2>&1 || { echo "SKIP: $src is not a git checkout"; exit 77; }
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
tree=$tmp/vorsel
mkdir "$tree"
(cd "$src" && git ls-files -z | tar --null -T - -cf -) | tar -xf - -C "$tree" || fail "cannot copy the tree"

# The guide's commands, each window command wrapped in window.
awk '/^```sh$/ { inside = 1; next } /^```/ { inside = 0 } inside' "$src/songs/README.md" >"$tmp/commands"
[ -s "$tmp/commands" ] || fail "songs/README.md has no sh block"
{
  echo 'set -e'
  echo 'window() {'
  echo '  command -v xvfb-run >/dev/null || { echo "skipped without xvfb-run: $*"; return 0; }'
  echo '  SDL_AUDIODRIVER=dummy xvfb-run -a sh -c '\''"$@" & sleep 5; kill -0 $! && kill $! && wait $!'\'' window "$@" ||'
  echo '    { echo "FAIL: not playing after 5 s: $*"; exit 1; }'
  echo '}'
  sed -e 's/^\(.*[^ ]\) *# in the window.*$/window \1/' "$tmp/commands"
} >"$tmp/guide.sh"
cd "$tree" || exit 1
JOBS=${JOBS:-4} sh -x "$tmp/guide.sh" >"$tmp/log" 2>&1 || { cat "$tmp/log"; fail "a command of the guide failed"; }

# What the commands should have left.
for f in minuet.vsl OUT.VSL out.wav tune.mid tune.vsl tune.vsc sailor.mid sailor.vsc sailor.vsl back.mid; do
  [ -s "$f" ] || { cat "$tmp/log"; fail "the guide's commands left no $f"; }
done
cmp -s minuet.vsl "$src/songs/MINUET.VSL" || fail "minuet.vsl is not songs/MINUET.VSL"
# The worked example of the MIDI import: from the ABC to the bundled song.
cmp -s sailor.mid "$src/songs/SAILOR.mid" || fail "abc2midi made another sailor.mid than songs/SAILOR.mid"
# The score as bundled, but for its first line: a comment naming the MIDI file.
[ "$(tail -n +2 sailor.vsc)" = "$(tail -n +2 "$src/songs/SAILOR.vsc")" ] || fail "the import of sailor.mid is not songs/SAILOR.vsc"
cmp -s sailor.vsl "$src/songs/SAILOR.VSL" || fail "sailor.vsl is not songs/SAILOR.VSL"
for song in "$src"/songs/*.VSL; do
  cmp -s "$song" "songs/${song##*/}" || fail "make songs changed ${song##*/}"
done
grep -q '^wrote minuet.vsl: 3 channels, ' "$tmp/log" || fail "the compiler did not say what it wrote"
echo "songs guide: every command works in a fresh tree"
