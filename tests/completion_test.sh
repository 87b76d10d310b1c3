#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# The bash completions of both programs, as bash runs them: each line of the
# table is a command line being typed (the last word the one completed) and
# the words the completion must offer.
#   completion_test.sh SOURCE_DIR BINARY_DIR
set -u
src=$(realpath "$1") bin=$(realpath "$2")
command -v bash >/dev/null || { echo "SKIP: no bash"; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 1
mkdir songs && : >DEMO.VSL && : >minuet.vsl && : >tune.mid && : >tune.vsc && : >notes.txt
failures=0
while IFS='|' read -r line offered; do
  [ -z "$line" ] && continue
  got=$(PATH="$bin:$PATH" bash -c '
    . "$1/data/completion/vorsel"; . "$1/data/completion/vorsel-compose"
    eval "COMP_WORDS=($2)"; COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    case ${COMP_WORDS[0]} in vorsel) _vorsel ;; *) _vorsel_compose ;; esac
    printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' completion "$src" "$line")
  [ "$got" = "$offered" ] && echo "ok - $line: $got" || { echo "FAIL - $line: offered '$got', not '$offered'"; failures=$((failures + 1)); }
done <<'TABLE'
vorsel --ca|--card --card-base 
vorsel --card ''|sb16 sb2 sbpro 
vorsel --opl d|dosbox 
vorsel --stems-format o|ogg opus 
vorsel --allow-m|--allow-missing-song 
vorsel ''|DEMO.VSL minuet.vsl songs 
vorsel --wav n|notes.txt 
vorsel-compose --fr|--from-midi 
vorsel-compose --vers|--version 
vorsel-compose ''|songs tune.vsc 
vorsel-compose --from-midi ''|songs tune.mid 
vorsel-compose --decompile m|minuet.vsl 
TABLE
exit $((failures != 0))
