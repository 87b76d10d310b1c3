#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# The README's pictures are what the player shows now: taken again, headless,
# they are the same bytes.
vorsel=$1
here=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$here/scripts/take-screenshots.sh" "$vorsel" "$tmp" || exit 1
for picture in staff.png vu-meters.png; do
  cmp -s "$tmp/$picture" "$here/docs/screenshots/$picture" || {
    echo "docs/screenshots/$picture is not what the player shows now; take it again with"
    echo "  scripts/take-screenshots.sh build/release/vorsel docs/screenshots"
    exit 1
  }
done
echo "the README's screenshots are the player's own"
