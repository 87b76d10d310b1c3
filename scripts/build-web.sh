#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# Builds the web page into OUT (default build/web): the program's module and
# the audio worklet's, compiled with emscripten from the same sources as the
# native build and the OPL cores from adplug's source, the page's scripts,
# and the bundled songs. Run by make web, after scripts/install-web-deps.sh.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
out="${1:-$here/build/web}"
work="$here/build/web-cmake"
jobs="${JOBS:-$(nproc)}"

adplug=$("$here/scripts/fetch-adplug-source.sh")

# The 8x16 font, converted by the native build's own tool.
cmake -S "$here" -B "$here/build/release" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$here/build/release" -j "$jobs" --target psf2cpp >/dev/null
mkdir -p "$work"
"$here/build/release/psf2cpp" /usr/share/consolefonts/default8x16.psf.gz "$work/font8x16.cpp.new"
cmp -s "$work/font8x16.cpp.new" "$work/font8x16.cpp" || mv "$work/font8x16.cpp.new" "$work/font8x16.cpp"
rm -f "$work/font8x16.cpp.new"

# emscripten's optimiser loads Debian's acorn from here.
export NODE_PATH=/usr/share/nodejs
version=$(sed -n 's/^project(vorsel VERSION \([0-9.]*\).*/\1/p' "$here/CMakeLists.txt")
emcmake cmake -S "$here/src/frontends/web" -B "$work" -DCMAKE_BUILD_TYPE=Release \
  -DVORSEL_ADPLUG_SOURCE="$adplug" -DVORSEL_FONT_CPP="$work/font8x16.cpp" -DVORSEL_VERSION="$version" >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log" >&2; exit 1; }
cmake --build "$work" -j "$jobs" -- --no-print-directory -s

rm -rf "$out.new"
mkdir -p "$out.new/songs"
cp "$here"/src/frontends/web/page/*.html "$here"/src/frontends/web/page/*.js "$here"/src/frontends/web/page/*.webmanifest \
  "$here/data/vorsel.svg" "$out.new/"
cp "$work/vorsel-machine.js" "$work/vorsel-machine.wasm" "$work/vorsel-synth.wasm" "$work/vorsel-compose.js" \
  "$work/vorsel-compose.wasm" "$out.new/"
names=""
for song in "$here"/songs/*.VSL; do
  cp "$song" "$out.new/songs/"
  names="$names${names:+, }\"$(basename "$song")\""
done
echo "[$names]" >"$out.new/songs/index.json"
rm -rf "$out"
mv "$out.new" "$out"
echo "web: the page is in $out (make web-serve serves it)"
