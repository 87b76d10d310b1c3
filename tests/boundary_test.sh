#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# The build refuses every kind of crossing between the rooms, whatever its
# spelling, and names the file. In a scratch copy of the tree each crossing
# is planted in turn, and the build itself must stop on it:
#   - the boundary check (vorsel_boundary, before anything compiles) refuses
#     an include of another room, quoted or in angle brackets, climbing
#     with .. or from /, and the program's host headers and calls;
#   - the program's symbols (vorsel_program_symbols, after it is archived)
#     refuse a host call however it is declared;
#   - each library's include path (as the build compiles it) does not find
#     the headers of a room it may not use;
#   - with emscripten, the web page's build refuses a crossing and a host
#     call as well.
# The clean copy passes each. Arguments: the tree's top, the C++ compiler.
top=$1 compiler=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
tree=$tmp/tree
mkdir "$tree"
for part in CMakeLists.txt cmake scripts src tools tests bench fuzz songs data; do
  cp -R "$top/$part" "$tree/" || exit 1
done
fail() { echo "FAIL: $*"; exit 1; }

cmake -S "$tree" -B "$tree/build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER="$compiler" \
  >"$tmp/configure.log" 2>&1 || { cat "$tmp/configure.log"; fail "the scratch copy does not configure"; }
build() {  # build [BUILD_DIR] TARGET: the build's output in $tmp/build.log
  dir=$tree/build
  [ $# -eq 2 ] && { dir=$1; shift; }
  cmake --build "$dir" -j 2 --target "$1" >"$tmp/build.log" 2>&1
}
build vorsel_boundary || { cat "$tmp/build.log"; fail "the clean tree's includes are refused"; }
build vorsel_program_symbols || { cat "$tmp/build.log"; fail "the clean program's symbols are refused"; }

# refused TARGET FILE TEXT: with FILE (relative to the tree) holding TEXT,
# building TARGET fails and names FILE; the file goes again.
refused() {
  target=$1 file=$2 dir=$tree/build
  [ "$target" = web ] && { target=vorsel_boundary; dir=$tree/build-web; }
  [ "$target" = web-symbols ] && { target=vorsel_program_symbols; dir=$tree/build-web; }
  mkdir -p "$(dirname "$tree/$file")"
  printf '%s\n' "$3" > "$tree/$file"
  if build "$dir" "$target"; then fail "the build of $target took $file: $3"; fi
  name=$(basename "$file")
  grep -q "$name" "$tmp/build.log" || { cat "$tmp/build.log"; fail "the build refused $file without naming it: $3"; }
  rm "$tree/$file"
}

# The program: another room, however it is spelled, and the host.
for line in '#include "machine/vga.h"' '#include "../../machine/time_base.h"' '#include <machine/vga.h>' \
            '#include "captures/png_writer.h"' '#include "frontends/headless/headless_runner.h"' \
            "#include \"$tree/src/machine/vga.h\"" '#include <src/machine/time_base.h>' '#include VGA_HEADER' \
            '#include <unistd.h>' '#include <sys/stat.h>' '#include <SDL.h>' '#include <adplug/opl.h>' \
            '#include <chrono>' '#include <cstdio>' '#include <fstream>' '#include <thread>' '#include <csignal>' \
            '#include <future>
int answer() { return std::async([] { return 42; }).get(); }' \
            'int pid() { return getpid(); }' 'auto t = time(nullptr);' 'const char* s = getenv("HOME");' \
            'FILE* f = fopen("x", "r");'; do
  refused vorsel_boundary src/program/ui/crossing.cpp "$line"
done
# Host calls spelled so that no text check sees them: the program's symbols.
for line in '#include <cstdlib>
namespace vorsel { void leave() { std::exit (1); } }' \
            '#include <cstdlib>
namespace vorsel { int dice() { return std::rand (); } }' \
            'extern "C" int raise (int);
namespace vorsel { void stop() { raise (2); } }' \
            'extern "C" int getpid (void);
namespace vorsel { int pid() { return getpid (); } }'; do
  refused vorsel_program_symbols src/program/ui/host_call.cpp "$line"
done
# The machine, the captures and the face: never a room downstream.
for line in '#include "state/program.h"' '#include <state/program.h>' '#include <program/state/program.h>' \
            '#include "ui/draw.h"' '#include "captures/text_dump.h"' '#include <frontends/headless/script.h>' \
            '#include "frontends/sdl/key_codes.h"' '#include "../program/state/program.h"'; do
  refused vorsel_boundary src/machine/crossing.cpp "$line"
done
for line in '#include "state/program.h"' '#include <frontends/sdl/window.h>' '#include <frontends/headless/script.h>'; do
  refused vorsel_boundary src/captures/crossing.cpp "$line"
done
refused vorsel_boundary src/face/crossing.h '#include "machine/vga.h"'
refused vorsel_boundary src/frontends/crossing.cpp '#include "tools/compose/compose.h"'
# The tools: of the program the song format and the note table only.
for line in '#include <src/machine/time_base.h>' '#include "machine/time_base.h"' '#include "state/program.h"' \
            '#include "song/loader.h"' '#include "../../src/program/state/program.h"'; do
  refused vorsel_boundary tools/compose/crossing.cpp "$line"
  refused vorsel_boundary tools/midi/crossing.cpp "$line"
done
refused vorsel_boundary tools/crossing.cpp '#include "frontends/headless/script.h"'

# Each library's include path, as the build compiles its sources: its own
# headers are found, another room's are not. reaches SOURCE HEADER.
include_flags() {  # the -I and -isystem words of SOURCE's compile command
  python3 - "$1/compile_commands.json" "$2" <<'EOF'
import json, os, shlex, sys
for entry in json.load(open(sys.argv[1])):
    if entry["file"].endswith(sys.argv[2]):
        words = []
        for word in shlex.split(entry["command"]):  # emscripten's response files
            if word.startswith("@"):
                words += shlex.split(open(os.path.join(entry["directory"], word[1:])).read())
            else:
                words.append(word)
        flags = [w for i, w in enumerate(words) if w.startswith(("-I", "-isystem")) or
                 (i > 0 and words[i - 1] == "-isystem")]
        print(" ".join(shlex.quote(f) for f in flags))
        break
EOF
}
reaches() {  # reaches COMPILER BUILD_DIR SOURCE HEADER
  flags=$(include_flags "$2" "$3")
  [ -n "$flags" ] || fail "no compile command for $3"
  printf '#include "%s"\n' "$4" > "$tmp/probe.cpp"
  eval "\"\$1\" -std=c++20 -fsyntax-only $flags \"\$tmp/probe.cpp\"" 2>/dev/null
}
sees() { reaches "$compiler" "$tree/build" "$1" "$2" || fail "$1 is compiled without its own $2"; }
blind() { if reaches "$compiler" "$tree/build" "$1" "$2"; then fail "$1 is compiled with $2 in sight"; fi; }
sees src/program/app/main_loop.cpp state/program.h
sees src/program/app/main_loop.cpp machine_face.h
sees src/machine/vga.cpp machine/vga.h
sees src/captures/io_log.cpp machine/card_events.h
sees tools/compose/compose.cpp song/song_file.h
for header in machine/vga.h machine/time_base.h captures/png_writer.h frontends/headless/script.h src/machine/vga.h; do
  blind src/program/app/main_loop.cpp "$header"
done
for header in state/program.h captures/png_writer.h frontends/headless/script.h src/machine/vga.h; do
  blind src/machine/vga.cpp "$header"
done
for header in state/program.h frontends/headless/script.h; do blind src/captures/io_log.cpp "$header"; done
for header in src/machine/time_base.h machine/time_base.h state/program.h song/loader.h frontends/headless/script.h; do
  blind tools/compose/compose.cpp "$header"
  blind tools/midi/midi_file.cpp "$header"
done

# The web page's build: the same include roots and the same check.
if command -v emcmake >/dev/null 2>&1 && command -v em++ >/dev/null 2>&1; then
  mkdir -p "$tmp/adplug/src"
  touch "$tmp/adplug/src/nukedopl.c" "$tmp/adplug/src/fmopl.c" "$tmp/adplug/src/emuopl.cpp" \
        "$tmp/adplug/src/woodyopl.cpp"
  # Debug: the program's objects compile quickest so.
  emcmake cmake -S "$tree/src/frontends/web" -B "$tree/build-web" -DCMAKE_BUILD_TYPE=Debug \
    -DVORSEL_ADPLUG_SOURCE="$tmp/adplug" >"$tmp/configure-web.log" 2>&1 ||
    { cat "$tmp/configure-web.log"; fail "the scratch copy's web build does not configure"; }
  build "$tree/build-web" vorsel_boundary || { cat "$tmp/build.log"; fail "the web build refuses the clean tree"; }
  refused web src/program/ui/crossing.cpp '#include "machine/vga.h"'
  refused web src/program/ui/crossing.cpp '#include <captures/png_writer.h>'
  build "$tree/build-web" vorsel_program_symbols || { cat "$tmp/build.log"; fail "the web program's symbols are refused"; }
  refused web-symbols src/program/ui/host_call.cpp 'extern "C" int getpid (void);
namespace vorsel { int pid() { return getpid (); } }'
  for header in machine/vga.h captures/png_writer.h frontends/headless/script.h; do
    if reaches em++ "$tree/build-web" src/program/app/main_loop.cpp "$header"; then
      fail "the web build compiles the program with $header in sight"
    fi
  done
  reaches em++ "$tree/build-web" src/program/app/main_loop.cpp state/program.h ||
    fail "the web build compiles the program without its own headers"
  echo "the web build refuses a crossing too"
else
  echo "no emscripten: the web build's refusal is not shown here"
fi
echo "the build refuses every kind of crossing, naming the file"
