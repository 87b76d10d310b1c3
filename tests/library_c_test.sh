#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# libvorsel as a C program gets it: the component "library" installed into a
# scratch root (the library, vorsel.h, vorsel.pc), the C test program
# tests/library/vorsel_c_test.c compiled with only what pkg-config says,
# and run on two bundled songs against this build's headless WAVs; and
# README.md's C example, built the same way, against the headless WAV.
#   library_c_test.sh SOURCE_DIR BUILD_DIR VORSEL
set -u
src=$1 build=$2 vorsel=$3
fail() { echo "FAIL: $*"; exit 1; }
command -v cc >/dev/null || fail "no C compiler"
command -v pkg-config >/dev/null || fail "pkg-config not found"
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
root=$tmp/root

DESTDIR=$root cmake --install "$build" --prefix /usr --component library >"$tmp/install.log" 2>&1 ||
  { cat "$tmp/install.log"; fail "the library did not install"; }
pc=$(find "$root" -name vorsel.pc)
[ -n "$pc" ] || fail "no vorsel.pc installed"
header=$(find "$root" -name vorsel.h)
[ -n "$header" ] || fail "no vorsel.h installed"
# The soname and its links, as a package ships them.
libdir=$(dirname "$(dirname "$pc")")
[ -L "$libdir/libvorsel.so" ] && [ -L "$libdir/libvorsel.so.0" ] || fail "libvorsel.so and .so.0 are no links in $libdir"
soname=$(objdump -p "$libdir/libvorsel.so.0" | awk '$1 == "SONAME" { print $2 }')
[ "$soname" = libvorsel.so.0 ] || fail "soname '$soname'"
# Nothing but the API is exported, and no SDL is linked.
others=$(nm -D --defined-only "$libdir/libvorsel.so.0" | awk '$3 !~ /^vorsel_/ && $3 != "VORSEL_0" { print $3 }')
[ -z "$others" ] || fail "exports beyond the API: $others"
objdump -p "$libdir/libvorsel.so.0" | grep NEEDED | grep -qi sdl && fail "the library links SDL"

flags=$(PKG_CONFIG_PATH= PKG_CONFIG_LIBDIR=$(dirname "$pc") pkg-config --define-prefix --cflags --libs vorsel) ||
  fail "pkg-config does not find vorsel"
# A library built under the sanitizers needs their runtime first in the program.
sanitize=
objdump -p "$libdir/libvorsel.so.0" | grep NEEDED | grep -q libasan && sanitize=-fsanitize=address,undefined
# shellcheck disable=SC2086
cc $sanitize -std=c11 -Wall -Wextra -Werror -pedantic "$src/tests/library/vorsel_c_test.c" $flags -o "$tmp/vorsel_c_test" ||
  fail "the C test does not build against the installed header and library"

cp "$src/songs/DEMO.VSL" "$src/songs/CANON.VSL" "$tmp/"
cd "$tmp" || exit 1
for song in DEMO CANON; do
  "$vorsel" --headless --seconds 600 --loops 1 --wav "$song.wav" "$song.VSL" || fail "headless $song"
done
LD_LIBRARY_PATH=$libdir ./vorsel_c_test DEMO.VSL DEMO.wav CANON.VSL CANON.wav || fail "the C test failed"

# The README's example, as it stands there: it builds with the same flags
# and writes the samples of the headless run from its 30th second on.
awk '/^```c$/ { inside = 1; next } /^```/ { inside = 0 } inside' "$src/README.md" >readme_player.c
[ -s readme_player.c ] || fail "README.md has no C example"
# shellcheck disable=SC2086
cc $sanitize -std=c11 -Wall -Wextra -Werror -pedantic readme_player.c $flags -o readme_player ||
  fail "README.md's C example does not build"
LD_LIBRARY_PATH=$libdir timeout 300 ./readme_player >readme.raw 2>readme.log || fail "README.md's C example failed: $(cat readme.log)"
timeout 300 "$vorsel" --headless --seconds 600 --loops 2 --fade 3 --start 30 --wav from30.wav DEMO.VSL ||
  fail "headless DEMO from 30 s"
[ -s readme.raw ] || fail "README.md's C example wrote no samples"
tail -c +45 from30.wav | cmp -s - readme.raw || fail "README.md's C example's samples are not the headless run's from 30 s"
