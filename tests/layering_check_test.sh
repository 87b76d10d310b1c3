#!/bin/sh
# The layering check must fail on each kind of violation and pass on clean code.
check=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/app" "$tmp/platform"
printf '#include "platform/virtual_pc.h"\n#include <string>\nint f();\n' > "$tmp/app/clean.cpp"
printf '#include <SDL.h>\n' > "$tmp/platform/allowed.cpp"
"$check" "$tmp" >/dev/null || { echo "clean tree refused"; exit 1; }
for line in '#include <SDL.h>' '#include <unistd.h>' '#include <sys/stat.h>' '#include <adplug/opl.h>' \
            '#include <chrono>' '#include <cstdio>' '#include <fstream>' \
            'auto t = time(nullptr);' 'const char* s = getenv("HOME");' 'FILE* f = fopen("x", "r");'; do
  printf '%s\n' "$line" > "$tmp/app/bad.cpp"
  if "$check" "$tmp" >/dev/null; then echo "not caught: $line"; exit 1; fi
done
echo "layering check catches every kind of violation"
