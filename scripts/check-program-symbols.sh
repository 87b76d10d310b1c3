#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# The program calls nothing of the host, however the call is spelled: every
# symbol the program library leaves undefined is defined by the program
# itself or by a library it links (the song format), or is one the
# allow-list names (scripts/program-symbols.allow: the C++ runtime's
# allocation and exceptions, maths, memory and string functions). Run by
# the build after the program library is archived.
# Arguments: nm, the allow-list, the program library, the libraries it links.
# Prints each other symbol with the object file that needs it.
nm=$1 allow=$2 program=$3
shift 3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

for library in "$program" "$@"; do
  "$nm" -C --defined-only "$library" || exit 2
done | sed -n 's/^[0-9a-fA-F]* [A-Za-z] //p' | sort -u > "$tmp/defined"
"$nm" -C -A -u "$program" | sed -n 's/^[^:]*:\([^:]*\):[[:space:]]*U \(.*\)$/\2	\1/p' | sort -u > "$tmp/undefined"
grep -vE '^[[:space:]]*(#|$)' "$allow" > "$tmp/allowed"

# Symbol, tab, object: kept when neither defined here nor allowed.
awk -F '\t' 'FILENAME == ARGV[1] { defined[$0] = 1; next } !($1 in defined)' "$tmp/defined" "$tmp/undefined" |
  while IFS='	' read -r symbol object; do
    printf '%s\n' "$symbol" | grep -qxEf "$tmp/allowed" || printf '%s (%s): %s\n' "${object%.o}" "$object" "$symbol"
  done > "$tmp/refused"
if [ -s "$tmp/refused" ]; then
  echo "the program may call only its own code, the song format and $allow's symbols; these it may not:"
  cat "$tmp/refused"
  exit 1
fi
