#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# The Debian package, as a user gets it: built (or taken from VORSEL_DEB),
# checked by lintian, appstreamcli and desktop-file-validate, unpacked into
# a scratch root with dpkg -x, and its player run headless on a song it
# installed. The installed player must render the same bytes as this build's.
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
  deb=$(JOBS=${JOBS:-4} "$src/scripts/build-deb.sh" "$build" 2>"$tmp/build.log") || { tail -30 "$tmp/build.log"; fail "the package did not build"; }
fi
[ -s "$deb" ] || fail "no package at '$deb'"

# Depends: derived from the binaries' libraries, so the window's and the
# emulators' libraries are there.
depends=$(dpkg-deb -f "$deb" Depends)
for library in libsdl2 libadplug libpng16 libsndfile1 libsamplerate0 libc6; do
  echo "$depends" | grep -q "$library" || fail "Depends lacks $library: $depends"
done

# lintian, pedantic: no tag at all (the package's overrides give their reasons).
lintian --pedantic -I -E --tag-display-limit 0 "$deb" >"$tmp/lintian.txt" 2>&1
if grep -q '^[EWIPX]:' "$tmp/lintian.txt"; then
  grep -v 'running with root privileges' "$tmp/lintian.txt"; fail "lintian reports tags"
fi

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
echo "package: $(basename "$deb") installs, validates and plays"
