#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# Names the page's service worker cache after the build in DIR (run by
# scripts/build-web.sh): a digest of every file of the page (the service
# worker's but its own BUILD line) goes into vorsel-sw.js, so that a new build's service worker
# differs from the old one's, is installed at the next visit, and deletes the
# old build's cache when it takes over.
#   scripts/stamp-web-cache.sh DIR
set -eu
dir=$1
digest=$(cd "$dir" && {
  find . -type f ! -name vorsel-sw.js -print0 | LC_ALL=C sort -z | xargs -0 sha256sum
  sed "s/^const BUILD = .*/const BUILD = '';/" vorsel-sw.js | sha256sum
} | sha256sum | cut -c1-16)
sed -i "s/^const BUILD = '[^']*';/const BUILD = '$digest';/" "$dir/vorsel-sw.js"
grep -q "^const BUILD = '$digest';" "$dir/vorsel-sw.js" || { echo "stamp-web-cache.sh: no BUILD line in $dir/vorsel-sw.js" >&2; exit 1; }
