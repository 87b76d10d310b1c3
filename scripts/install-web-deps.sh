#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# Installs what the web page's build and its browser test need on Debian 12,
# when it is missing: emscripten (with node-acorn, which its optimiser
# loads), Chromium and firefox-esr, npm, and puppeteer-core from the npm
# registry into NODE_DIR (default build/web-node), as pinned by
# tests/web/package-lock.json. No browser is downloaded: the tests drive
# Debian's Chromium and firefox-esr.
#   scripts/install-web-deps.sh [--for-test] [NODE_DIR]
# What cannot be had is said in one line; --for-test (make test) adds how to
# run the native tests alone.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
mode=
[ "${1:-}" = --for-test ] && { mode=$1; shift; }
node_dir="${1:-$here/build/web-node}"
cant() {
  echo "Cannot install the web page's tools: $1${mode:+; make test-native runs the native tests alone}." >&2
  exit 1
}

packages="emscripten node-acorn chromium firefox-esr python3"
command -v npm >/dev/null 2>&1 || packages="$packages npm"
"$here/scripts/apt-install.sh" "the web page" $packages || cant "Debian packages (above)"

# The lock file decides what is installed; a tree installed from the same
# lock is kept. npm's own lines are shown only in its log.
mkdir -p "$node_dir"
if ! cmp -s "$here/tests/web/package-lock.json" "$node_dir/installed-lock.json"; then
  rm -f "$node_dir/installed-lock.json"
  cp "$here/tests/web/package.json" "$here/tests/web/package-lock.json" "$node_dir/"
  echo "Installing puppeteer-core from the npm registry into $node_dir"
  if ! (cd "$node_dir" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error) >"$node_dir/npm.log" 2>&1; then
    reason=$(sed -n -E 's/^npm (ERR!|error) code (.*)/\2/p' "$node_dir/npm.log" | head -n 1)
    cant "npm could not fetch puppeteer-core from $(npm config get registry 2>/dev/null || echo the npm registry) (${reason:+$reason, }npm's output in $node_dir/npm.log)"
  fi
  cp "$here/tests/web/package-lock.json" "$node_dir/installed-lock.json"
fi
