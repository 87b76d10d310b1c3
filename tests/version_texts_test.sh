#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# The version and its release date are set once, in cmake/version.cmake; the
# texts that cannot be generated from it say the same: the man pages'
# headers, the package's changelog, the README's package name, and what the
# built programs answer to --version.
#   version_texts_test.sh SOURCE_DIR VORSEL VORSEL_COMPOSE
set -u
src=$1 vorsel=$2 compose=$3
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
setting() { sed -n "s/^set($1 \"\{0,1\}\([^\")]*\)\"\{0,1\})$/\1/p" "$src/cmake/version.cmake"; }
version=$(setting VORSEL_VERSION) date=$(setting VORSEL_RELEASE_DATE)
[ -n "$version" ] && [ -n "$date" ] || { echo "FAIL: cmake/version.cmake sets no version or date"; exit 1; }
year=${date%%-*}

for page in vorsel.1 vorsel-compose.1; do
  head -n 1 "$src/data/$page" | grep -qF "\"$year\" \"vorsel $version\"" ||
    fail "data/$page's header is not of vorsel $version ($year): $(head -n 1 "$src/data/$page")"
done
head -n 1 "$src/data/package/changelog" | grep -qF "vorsel ($version) " ||
  fail "data/package/changelog's first entry is not $version"
stamp=$(sed -n 's/^ -- .*  \(.*\)$/\1/p' "$src/data/package/changelog" | head -n 1)
[ "$(date -u -d "$stamp" +%F 2>/dev/null)" = "$date" ] ||
  fail "data/package/changelog's first entry is dated $stamp, not $date"
grep -qF "vorsel_${version}_amd64.deb" "$src/README.md" || fail "README.md does not name vorsel_${version}_amd64.deb"
[ "$("$vorsel" --version)" = "vorsel $version" ] || fail "vorsel --version says $("$vorsel" --version)"
[ "$("$compose" --version)" = "vorsel-compose $version" ] || fail "vorsel-compose --version says $("$compose" --version)"

[ $failures -eq 0 ] && echo "every text names vorsel $version of $date"
[ $failures -eq 0 ]
