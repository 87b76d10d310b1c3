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
  if [ "$(id -u)" -eq 0 ]; then
    sudo=""
  elif command -v sudo >/dev/null 2>&1; then
    sudo="sudo"
  else
    echo "These Debian packages are missing for the web page:$missing" >&2
    echo "You are not root and sudo is not installed: install them as root and run make again." >&2
    exit 1
  fi
  echo "Installing:$missing"
  # apt-get's and dpkg's lines are shown only when something fails.
  log=$(mktemp)
  trap 'rm -f "$log"' EXIT
  export DEBIAN_FRONTEND=noninteractive
  if ! { $sudo apt-get -o DPkg::Lock::Timeout=900 update -qq &&
         $sudo apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends $missing; } >"$log" 2>&1; then
    cat "$log" >&2
    echo "Installing the packages failed (apt-get's output above)." >&2
    exit 1
  fi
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
