#!/bin/sh
# Installs what the web page's build and its browser test need on Debian 12,
# when it is missing: emscripten (with node-acorn, which its optimiser
# loads), Chromium, npm, and puppeteer-core from the npm registry into
# NODE_DIR (default build/web-node), as pinned by tests/web/package-lock.json.
# No browser is downloaded: the test drives Debian's Chromium.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
node_dir="${1:-$here/build/web-node}"

packages="emscripten node-acorn chromium python3"
command -v npm >/dev/null 2>&1 || packages="$packages npm"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  echo "Installing:$missing"
  if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get -o DPkg::Lock::Timeout=900 update -qq
  $sudo apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends $missing
fi

# The lock file decides what is installed; a tree installed from the same
# lock is kept.
mkdir -p "$node_dir"
if ! cmp -s "$here/tests/web/package-lock.json" "$node_dir/installed-lock.json"; then
  rm -f "$node_dir/installed-lock.json"
  cp "$here/tests/web/package.json" "$here/tests/web/package-lock.json" "$node_dir/"
  (cd "$node_dir" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
  cp "$here/tests/web/package-lock.json" "$node_dir/installed-lock.json"
fi
