#!/bin/sh
# The boundary between the program and the machine is kept by the build:
#   1. a program source cannot even name a machine, capture or frontend
#      header: with the program library's include path they are not found;
#   2. the layering check refuses every kind of crossing between the rooms,
#      and passes on a clean tree.
# Arguments: the layering check, the C++ compiler, the program library's
# include directories (joined by ';').
check=$1 compiler=$2 program_includes=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
flags=$(printf '%s' "$program_includes" | tr ';' '\n' | sed 's/^/-I/' | tr '\n' ' ')

compiles() {
  printf '%s\n' "$1" > "$tmp/probe.cpp"
  # shellcheck disable=SC2086
  "$compiler" -std=c++20 -fsyntax-only $flags "$tmp/probe.cpp" 2>/dev/null
}
compiles '#include "state/program.h"
#include "machine_face.h"' || { echo "a program source cannot include the program's own headers: $flags"; exit 1; }
for header in machine/virtual_pc.h machine/synth.h machine/vga.h captures/png_writer.h frontends/headless/script.h \
              frontends/sdl/window.h; do
  if compiles "#include \"$header\""; then echo "a program source can include $header"; exit 1; fi
done

# A scratch tree with every room, clean.
for room in program/ui program/state face machine captures frontends/headless; do mkdir -p "$tmp/src/$room"; done
printf '#include "machine_face.h"\n#include "state/program.h"\n#include <string>\n' > "$tmp/src/program/ui/clean.cpp"
printf '#include <cstdint>\n' > "$tmp/src/face/machine_face.h"
printf '#include "machine/port_bus.h"\n#include "machine_face.h"\n#include <vterm.h>\n' > "$tmp/src/machine/clean.cpp"
printf '#include "captures/io_log.h"\n#include "machine/card_events.h"\n#include <png.h>\n' > "$tmp/src/captures/clean.cpp"
printf '#include "state/program.h"\n#include "machine/virtual_pc.h"\n#include <SDL.h>\n' > "$tmp/src/frontends/headless/clean.cpp"
"$check" "$tmp/src" >/dev/null || { echo "clean tree refused"; "$check" "$tmp/src"; exit 1; }

refused() {  # room/file line
  printf '%s\n' "$2" > "$tmp/src/$1"
  if "$check" "$tmp/src" >/dev/null; then echo "not refused in $1: $2"; exit 1; fi
  rm "$tmp/src/$1"
}
# program -> machine internals, captures, frontends
refused program/ui/bad.cpp '#include "machine/vga.h"'
refused program/ui/bad.cpp '#include "../../machine/vga.h"'
refused program/ui/bad.cpp '#include "captures/png_writer.h"'
refused program/ui/bad.cpp '#include "frontends/headless/headless_runner.h"'
for line in '#include <SDL.h>' '#include <unistd.h>' '#include <sys/stat.h>' '#include <adplug/opl.h>' \
            '#include <chrono>' '#include <cstdio>' '#include <fstream>' \
            'auto t = time(nullptr);' 'const char* s = getenv("HOME");' 'FILE* f = fopen("x", "r");'; do
  refused program/ui/bad.cpp "$line"
done
# machine -> program, captures, frontends
refused machine/bad.cpp '#include "state/program.h"'
refused machine/bad.cpp '#include "ui/draw.h"'
refused machine/bad.cpp '#include "captures/text_dump.h"'
refused machine/bad.cpp '#include "frontends/headless/script.h"'
refused machine/bad.cpp '#include "frontends/sdl/key_codes.h"'
# captures -> program, frontends; the face -> anything
refused captures/bad.cpp '#include "state/program.h"'
refused captures/bad.cpp '#include "frontends/sdl/window.h"'
refused face/bad.h '#include "machine/vga.h"'
# the score compiler -> the program beyond the song format and the note table
mkdir -p "$tmp/tools/compose"
printf '#include "tools/compose/compose.h"\n#include "song/song_file.h"\n#include "playback/note_table.h"\n' \
  > "$tmp/tools/compose/clean.cpp"
"$check" "$tmp/src" >/dev/null || { echo "clean score compiler refused"; "$check" "$tmp/src"; exit 1; }
refused ../tools/compose/bad.cpp '#include "state/program.h"'
refused ../tools/compose/bad.cpp '#include "machine/vga.h"'
echo "the boundary refuses every kind of crossing"
