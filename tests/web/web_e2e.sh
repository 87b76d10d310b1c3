#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# The web page end to end in headless Chromium (tests/web/web_e2e.js), or
# with firefox as the third word in Debian's firefox-esr
# (tests/web/firefox_e2e.js): the page make web built, served as make
# web-serve serves it, against the native binary's headless run of the same
# steps. Exit 77 (skipped) only when the browser is not installed or cannot
# start here.
#   web_e2e.sh VORSEL_BINARY SOURCE_DIR [chromium|firefox]
set -u
vorsel=$(realpath "$1")
source_dir=$(realpath "$2")
which="${3:-chromium}"
page="$source_dir/build/web"
node_modules="$source_dir/build/web-node/node_modules"

if [ "$which" = firefox ]; then
  browser=$(command -v firefox-esr || command -v firefox || true)
  driver="$source_dir/tests/web/firefox_e2e.js"
else
  browser=$(command -v chromium || true)
  driver="$source_dir/tests/web/web_e2e.js"
fi
[ -n "$browser" ] || { echo "SKIP: no $which on PATH (scripts/install-web-deps.sh installs it)"; exit 77; }
for need in "$page/index.html" "$node_modules/puppeteer-core"; do
  [ -e "$need" ] || { echo "FAIL: $need is missing: make web (make test builds it) first"; exit 1; }
done

work=$(mktemp -d /tmp/vorsel-web-e2e-XXXXXX)
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null
  [ "${status:-1}" -eq 0 ] && rm -rf "$work" || echo "(the run's files are kept in $work)"
}
trap cleanup EXIT

"$source_dir/scripts/serve-web.py" "$page" 0 >"$work/address" 2>"$work/server.log" &
server=$!
i=0
while [ ! -s "$work/address" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
address=$(head -n 1 "$work/address")
[ -n "$address" ] || { echo "FAIL: the page's server did not start"; cat "$work/server.log"; exit 1; }

NODE_PATH="$node_modules" node "$driver" "$browser" "${address}index.html" "$vorsel" \
  "$source_dir/songs" "$work"
status=$?
exit $status
