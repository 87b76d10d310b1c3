#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# The web page's figures (bench/README.md): the page's file sizes, raw and
# gzip -9, then bench/web/web_figures.js in headless Chromium against the
# native binary, bench/web/web_render.js (the offline render per core
# against the native runner, in interleaved rounds), then
# bench/web/web_loading.js (bytes transferred, a slow connection, an
# offline reload). Needs make web first.
#   scripts/bench-web.sh [VORSEL_BINARY]     default build/release/vorsel
# PLAY_SECONDS (default 300) is how long the underrun count plays; ROUNDS
# (default 5) the offline render's rounds.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
vorsel=$(realpath "${1:-$here/build/release/vorsel}")
page="$here/build/web"

echo "page files (bytes): raw, gzip -9"
total=0 total_gz=0
for f in "$page"/*.html "$page"/*.js "$page"/*.wasm; do
  raw=$(stat -c %s "$f") gz=$(gzip -9 -c "$f" | wc -c)
  total=$((total + raw)) total_gz=$((total_gz + gz))
  printf '  %-22s %8d %8d\n' "$(basename "$f")" "$raw" "$gz"
done
printf '  %-22s %8d %8d\n' "all but the songs" "$total" "$total_gz"

work=$(mktemp -d /tmp/vorsel-web-bench-XXXXXX)
"$here/scripts/serve-web.py" "$page" 0 >"$work/address" &
server=$!
trap 'kill $server; rm -rf "$work"' EXIT
while [ ! -s "$work/address" ]; do sleep 0.1; done
NODE_PATH="$here/build/web-node/node_modules" node "$here/bench/web/web_figures.js" "$(command -v chromium)" \
  "$(head -n 1 "$work/address")index.html" "$vorsel" "$here/songs" "$work"
NODE_PATH="$here/build/web-node/node_modules" node "$here/bench/web/web_render.js" "$(command -v chromium)" \
  "$(head -n 1 "$work/address")index.html" "$vorsel" "$here/songs" "$work"
NODE_PATH="$here/build/web-node/node_modules" node "$here/bench/web/web_loading.js" "$(command -v chromium)" "$page" \
  "$here/scripts/serve-web.py" "$work"
