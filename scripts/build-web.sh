#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# Builds the web page into OUT (default build/web): the program's module and
# the audio worklet's, compiled with emscripten from the same sources as the
# native build (cmake/sources.cmake) and the OPL cores from adplug's source,
# the page's scripts, and the bundled songs. Needs no native build: the font
# converter is built inside the web build's tree. Run by make web, after
# scripts/install-web-deps.sh.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
out="${1:-$here/build/web}"
work="$here/build/web-cmake"
jobs="${JOBS:-$(nproc)}"

adplug=$("$here/scripts/fetch-adplug-source.sh")

# emscripten's optimiser loads Debian's acorn from here.
export NODE_PATH=/usr/share/nodejs
mkdir -p "$work"
emcmake cmake -S "$here/src/frontends/web" -B "$work" -DCMAKE_BUILD_TYPE=Release \
  -DVORSEL_ADPLUG_SOURCE="$adplug" >"$work/configure.log" 2>&1 ||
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
"$here/scripts/stamp-web-cache.sh" "$out.new"
rm -rf "$out"
mv "$out.new" "$out"
echo "web: the page is in $out (make web-serve serves it)"
