#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# The Debian packages, as a user gets them: built (or taken from VORSEL_DEB,
# the player's, with the others beside it), checked by lintian, unpacked
# into scratch roots with dpkg -x and used there. The player's, also checked
# by appstreamcli and desktop-file-validate: its player run headless on a
# song it installed must render the same bytes as this build's. libvorsel0
# and libvorsel-dev: the C test program built with what the installed
# vorsel.pc says renders the headless runner's samples. gstreamer1.0-vorsel
# and audacious-plugin-vorsel: the installed plugins pass the GStreamer and
# Audacious tests (tests/gstreamer_test.sh, tests/audacious_test.sh).
#   package_test.sh SOURCE_DIR PACKAGE_BUILD_DIR VORSEL
set -u
src=$1 build=$2 vorsel=$3
fail() { echo "FAIL: $*"; exit 1; }
for tool in dpkg-deb:dpkg lintian:lintian appstreamcli:appstream desktop-file-validate:desktop-file-utils cpack:cmake; do
  command -v "${tool%%:*}" >/dev/null || fail "${tool%%:*} not found (scripts/install-deps.sh installs ${tool#*:})"
done
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT

deb=${VORSEL_DEB:-}
if [ -z "$deb" ]; then
  debs=$(JOBS=${JOBS:-4} "$src/scripts/build-deb.sh" "$build" 2>"$tmp/build.log") || { tail -30 "$tmp/build.log"; fail "the package did not build"; }
  deb=$(echo "$debs" | head -n 1)
fi
[ -s "$deb" ] || fail "no package at '$deb'"

# Depends: derived from the binaries' libraries, so the window's and the
# emulators' libraries are there.
depends=$(dpkg-deb -f "$deb" Depends)
for library in libsdl2 libadplug libpng16 libsndfile1 libsamplerate0 libvterm0 libc6; do
  echo "$depends" | grep -q "$library" || fail "Depends lacks $library: $depends"
done

# lintian, pedantic: no tag at all (the packages' overrides give their reasons).
clean() {
  lintian --pedantic -I -E --tag-display-limit 0 "$1" >"$tmp/lintian.txt" 2>&1
  if grep -q '^[EWIPX]:' "$tmp/lintian.txt"; then
    grep -v 'running with root privileges' "$tmp/lintian.txt"; fail "lintian reports tags on $(basename "$1")"
  fi
}
clean "$deb"

root=$tmp/root
dpkg -x "$deb" "$root" || fail "dpkg -x failed"
usr=$root/usr
for f in bin/vorsel libexec/vorsel/vorsel-window libexec/vorsel/vorsel-opl-cores.so bin/vorsel-compose share/applications/vorsel.desktop share/mime/packages/vorsel.xml \
  share/icons/hicolor/scalable/apps/vorsel.svg share/icons/hicolor/48x48/apps/vorsel.png \
  share/man/man1/vorsel.1.gz share/man/man1/vorsel-compose.1.gz share/doc/vorsel/copyright share/doc/vorsel/changelog.gz share/lintian/overrides/vorsel \
  share/bash-completion/completions/vorsel share/bash-completion/completions/vorsel-compose \
  share/vorsel/songs/DEMO.VSL share/vorsel/songs/CANON.vsc; do
  [ -s "$usr/$f" ] || fail "not in the package: /usr/$f"
done
desktop-file-validate "$usr/share/applications/vorsel.desktop" || fail "desktop-file-validate"
set -- "$usr"/share/metainfo/*.metainfo.xml
[ -s "$1" ] || fail "no AppStream metainfo"
appstreamcli validate --pedantic --no-net "$1" || fail "appstreamcli validate --pedantic"
grep -q '<project_license>LGPL-2.1-or-later</project_license>' "$1" || fail "the metainfo names no project licence"
appstreamcli validate-tree --no-net "$root" >/dev/null || fail "appstreamcli validate-tree"
grep -q '<mediatype>audio/x-vorsel</mediatype>' "$1" || fail "the metainfo names no MIME type"
# Every screenshot it shows is one the package carries: 640x480 PNGs that
# the player took of itself.
for shot in $(sed -n 's|.*<image[^>]*>.*/screenshots/\([^<]*\)</image>.*|\1|p' "$1"); do
  png=$usr/share/vorsel/screenshots/$shot
  [ -s "$png" ] || fail "screenshot $shot is not in the package"
  file "$png" | grep -q 'PNG image data, 640 x 480' || fail "$shot: $(file -b "$png")"
done
[ -n "${shot:-}" ] || fail "the metainfo shows no screenshot"
for page in "$usr"/share/man/man1/*.gz; do
  warnings=$(gzip -dc "$page" | groff -man -ww -z 2>&1)
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done

# The installed player, headless, on an installed song, from its directory
# (the command tail is looked up in the current directory).
out=$tmp/out && mkdir "$out"
(cd "$usr/share/vorsel/songs" &&
  "$usr/bin/vorsel" --headless --seconds 5 --wav "$out/installed.wav" --screenshot "$out/installed.png" \
    --io-log "$out/installed.csv" --stems "$out/installed-stems" --stems-format flac demo.vsl) ||
  fail "the installed player failed"
[ "$(stat -c %s "$out/installed.wav")" -eq $((44 + 5 * 44100 * 4)) ] || fail "the WAV is not 5 s long"
[ "$(wc -l <"$out/installed.csv")" -gt 100 ] || fail "the I/O log holds almost no card writes"
file "$out/installed.png" | grep -q 'PNG image data, 640 x 480' || fail "the screenshot is no 640x480 PNG"
[ "$(tail -c +45 "$out/installed.wav" | tr -d '\000' | head -c 1 | wc -c)" -eq 1 ] || fail "the WAV is silent"
cp "$src/songs/DEMO.VSL" "$out/"
(cd "$out" && "$vorsel" --headless --seconds 5 --wav built.wav --screenshot built.png --io-log built.csv \
  --stems built-stems --stems-format flac DEMO.VSL) || fail "the build's player failed"
for kind in wav png csv; do
  cmp "$out/installed.$kind" "$out/built.$kind" || fail "the installed player's $kind differs from the build's"
done
# The installed player's libsndfile (a dependency of the package) writes FLAC.
head -c 4 "$out/installed-stems/channel-01.flac" | grep -q fLaC || fail "the installed player's stems are no FLAC"
cmp "$out/installed-stems/channel-01.flac" "$out/built-stems/channel-01.flac" ||
  fail "the installed player's FLAC stem differs from the build's"
# The installed compiler: an installed song decompiles to a score that
# compiles back to the same bytes.
"$usr/bin/vorsel-compose" --decompile "$usr/share/vorsel/songs/MINUET.VSL" -o "$out/minuet.vsc" &&
  "$usr/bin/vorsel-compose" "$out/minuet.vsc" -o "$out/MINUET.VSL" || fail "the installed vorsel-compose failed"
cmp "$out/MINUET.VSL" "$usr/share/vorsel/songs/MINUET.VSL" || fail "decompiling and compiling changed MINUET.VSL"

# libvorsel's packages and its plugins', in a root of their own.
libroot=$tmp/libroot
version=$(dpkg-deb -f "$deb" Version)
for name in libvorsel0 libvorsel-dev gstreamer1.0-vorsel audacious-plugin-vorsel; do
  package=$(dirname "$deb")/${name}_${version}_$(dpkg-deb -f "$deb" Architecture).deb
  [ -s "$package" ] || fail "no package $name beside $(basename "$deb")"
  clean "$package"
  dpkg -x "$package" "$libroot" || fail "dpkg -x $name failed"
  [ -s "$libroot/usr/share/doc/$name/copyright" ] || fail "$name has no copyright file"
done
dpkg-deb --ctrl-tarfile "$(dirname "$deb")/libvorsel0_${version}_"*.deb | tar -tf - > "$tmp/control.txt"
for file in shlibs symbols triggers; do grep -qx "./$file" "$tmp/control.txt" || fail "libvorsel0 has no $file file"; done
dpkg-deb -f "$(dirname "$deb")/libvorsel-dev_${version}_"*.deb Depends | grep -qx "libvorsel0 (= $version)" ||
  fail "libvorsel-dev does not depend on its own libvorsel0"
pc=$(find "$libroot" -name vorsel.pc)
[ -n "$pc" ] && grep -qx 'prefix=/usr' "$pc" || fail "no vorsel.pc for /usr in libvorsel-dev"
libdir=$(dirname "$(dirname "$pc")")
# The root as pkg-config's system root: its /usr/include and /usr/lib are
# the root's, not the system's, so they are not left out either.
flags=$(PKG_CONFIG_PATH= PKG_CONFIG_LIBDIR=$(dirname "$pc") PKG_CONFIG_SYSROOT_DIR=$libroot PKG_CONFIG_ALLOW_SYSTEM_CFLAGS=1 \
  PKG_CONFIG_ALLOW_SYSTEM_LIBS=1 pkg-config --cflags --libs vorsel) || fail "pkg-config does not find the installed vorsel.pc"
# shellcheck disable=SC2086
cc -std=c11 -Wall -Wextra -Werror -pedantic "$src/tests/library/vorsel_c_test.c" $flags -o "$tmp/vorsel_c_test" ||
  fail "the C test does not build against the installed libvorsel-dev"
cp "$src/songs/CANON.VSL" "$out/"
(cd "$out" && "$vorsel" --headless --seconds 600 --loops 1 --wav DEMO.wav DEMO.VSL &&
  "$vorsel" --headless --seconds 600 --loops 1 --wav CANON.wav CANON.VSL) || fail "the build's player failed"
(cd "$out" && LD_LIBRARY_PATH=$libdir timeout 300 "$tmp/vorsel_c_test" DEMO.VSL DEMO.wav CANON.VSL CANON.wav) ||
  fail "the C test on the installed libvorsel0 failed"
LD_LIBRARY_PATH=$libdir timeout 300 "$src/tests/gstreamer_test.sh" "$libdir/gstreamer-1.0" \
  "$vorsel" "$src" > "$tmp/gstreamer.txt" 2>&1 || { cat "$tmp/gstreamer.txt"; fail "the installed GStreamer element"; }
LD_LIBRARY_PATH=$libdir timeout 300 "$src/tests/audacious_test.sh" "$libdir/audacious/Input/vorsel.so" "$vorsel" "$src" \
  > "$tmp/audacious.txt" 2>&1 || { cat "$tmp/audacious.txt"; fail "the installed Audacious plugin"; }
echo "package: $(basename "$deb") and libvorsel's and its plugins' packages install, validate and play"
