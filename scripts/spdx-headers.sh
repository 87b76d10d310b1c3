#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# Every source file of the tree names its licence in its first lines, as
#   SPDX-License-Identifier: LGPL-2.1-or-later
# in the comment syntax of its language: after a #! line or an HTML
# doctype, else first. Sources: C and C++, shell, Python, JavaScript, HTML,
# CMake and make files, the CI script and the bash completions; data (songs,
# scores, pictures, texts, corpora) is not.
#   scripts/spdx-headers.sh [--check] [SOURCE_DIR]
# --check: list the sources without it and exit 1 if there are any;
# otherwise the line is added where it is missing.
set -eu
check=
[ "${1:-}" = --check ] && { check=1; shift; }
cd "${1:-$(dirname "$0")/..}"
git rev-parse --git-dir >/dev/null 2>&1 || { echo "SKIP: $(pwd) is not a git checkout"; exit 77; }
tag="SPDX-License-Identifier: LGPL-2.1-or-later"

sources() {
  git ls-files -- '*.cpp' '*.h' '*.c' '*.sh' '*.py' '*.js' '*.html' '*.cmake' 'CMakeLists.txt' '*/CMakeLists.txt' \
    Makefile .ci/run 'data/completion/*'
}
# The comment that carries the tag in FILE's language.
comment() {
  case $1 in
    *.cpp | *.h | *.c | *.js) echo "// $tag" ;;
    *.html) echo "<!-- $tag -->" ;;
    *) echo "# $tag" ;;
  esac
}
missing=0
for file in $(sources); do
  head -n 3 "$file" | grep -q "$tag" && continue
  if [ -n "$check" ]; then
    echo "$file: no $tag"
    missing=$((missing + 1))
    continue
  fi
  line=$(comment "$file")
  first=$(head -n 1 "$file")
  case $first in
    '#!'* | '<!DOCTYPE'* | '<!doctype'*) { echo "$first"; echo "$line"; tail -n +2 "$file"; } >"$file.spdx" ;;
    *) { echo "$line"; cat "$file"; } >"$file.spdx" ;;
  esac
  chmod --reference="$file" "$file.spdx"
  mv "$file.spdx" "$file"
done
[ $missing -eq 0 ]
