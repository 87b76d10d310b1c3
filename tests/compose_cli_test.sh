#!/bin/sh
# vorsel-compose on the command line: a bad score exits 1 and writes nothing;
# a good one writes its song, which decompiles to a score giving the same bytes.
compose=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
printf 'vorsel 1.11\nchannels 1\ninstrument 1 piano\n1: H4\n' > bad.vsc
if "$compose" bad.vsc 2> err.txt; then echo "a bad score compiled"; exit 1; fi
grep -q '^bad.vsc:4:4: error: unknown note' err.txt || { cat err.txt; exit 1; }
[ ! -e bad.vsl ] || { echo "a bad score wrote a file"; exit 1; }
printf 'vorsel 1.11\nchannels 1\ninstrument 1 piano\n1: C4/4 D4 end\n' > good.vsc
"$compose" good.vsc || exit 1
"$compose" --decompile good.vsl -o again.vsc || exit 1
"$compose" again.vsc -o again.vsl || exit 1
cmp good.vsl again.vsl || exit 1
echo "vorsel-compose: errors write nothing; decompiled songs compile back"
