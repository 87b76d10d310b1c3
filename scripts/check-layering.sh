#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# The rooms of the tree and what each may include, checked by the build
# before anything compiles (the target vorsel_boundary):
#   src/program/   the original's modules: the face and the program's own
#                  headers; of the standard library no clock, file, thread,
#                  signal or random header; no SDL, POSIX or emulator header,
#                  and no clock, environment or file call of their own
#   src/face/      the standard library only
#   src/machine/   the machine's own headers and the face: never the
#                  program, a capture or a frontend
#   src/captures/  the captures, the machine and the face: never the program
#                  or a frontend
#   src/options/   the command lines' parser: the standard library only
#   src/frontends/ anything of src/
#   tools/compose/, tools/midi/  the score compiler and its MIDI bridge, which
#                  link the song format and the output layer alone: of the
#                  program the song headers and the note table only, of the
#                  captures captures/output_file.h; the compiler's main hands
#                  MIDI commands to the bridge, and the bridge uses the compiler
#   tools/         the font converter and the demo song: the character set,
#                  the compiler and the song format
# An include is read whatever its spelling: quoted, or in angle brackets
# naming a folder of the tree; a path that climbs with .. or starts at / is
# refused in every room, and so is an include of anything but a name.
# Argument: the tree's top. Prints each crossing as FILE:LINE: include, and
# nothing when there is none.
top=${1:-$(dirname "$0")/..}
status=0

program_folders='app|state|fm|song|playback|views|ui|mouse|files'
# The first folder of a path that names the tree, however it is reached.
tree_names="src|tools|tests|bench|fuzz|face|program|machine|captures|frontends|options|machine_face\\.h|$program_folders"
song_format='song/song(_file)?\.h|playback/note_table\.h'
output_layer='captures/output_file\.h|options/option_parser\.h'

# Prints the include lines of the given files and folders that cross: those
# naming the tree (quoted, or angle-bracketed with a folder of the tree) that
# do not match the allowed pattern, every path with .. or a leading /, and
# every include of something other than a quoted or bracketed name.
crossings() {
  allowed=$1
  shift
  grep -rnE '^[[:space:]]*#[[:space:]]*(include|include_next|import)\b' "$@" \
      --include='*.cpp' --include='*.h' --include='*.c' 2>/dev/null |
    awk -v allowed="^($allowed)\$" -v tree="^($tree_names)(/|\$)" '
      {
        if (!match($0, /#[[:space:]]*(include|include_next|import)[[:space:]]*["<][^">]*[">]/)) { print; next }
        spelled = substr($0, RSTART, RLENGTH)
        path = spelled
        sub(/^#[[:space:]]*[a-z_]+[[:space:]]*["<]/, "", path)
        sub(/[">]$/, "", path)
        if (path ~ /(^|\/)\.\.(\/|$)/ || path ~ /^\//) { print; next }
        if ((index(spelled, "\"") > 0 || path ~ tree) && (allowed == "^()$" || path !~ allowed)) print
      }'
}

report() {
  if [ -n "$2" ]; then
    echo "$1:"
    echo "$2"
    status=1
  fi
}

report "program modules may include only the face and their own headers" \
  "$(crossings "machine_face\\.h|($program_folders)/[^/]+\\.h" "$top/src/program")"
report "program modules may not reach the host themselves" "$(grep -rnE \
    -e '#[[:space:]]*include[[:space:]]*<[^>]*[./][^>]*>' \
    -e '#[[:space:]]*include[[:space:]]*<(chrono|ctime|fstream|cstdio|filesystem|thread|random|iostream|future|csignal|mutex|condition_variable|shared_mutex|semaphore|stop_token|latch|barrier)>' \
    -e '\b(fopen|freopen|getenv|setenv|secure_getenv|time\(|clock\(|gettimeofday|clock_gettime|opendir|readdir|popen|system\(|getpid|raise\(|rand\(|srand|async\()' \
    "$top/src/program" --include='*.cpp' --include='*.h' 2>/dev/null)"
report "the face stands on the standard library alone" "$(crossings '' "$top/src/face")"
report "the machine knows nothing of the program, the captures or the frontends" \
  "$(crossings 'machine_face\.h|machine/[^/]+\.h' "$top/src/machine")"
report "captures may use the machine, never the program or a frontend" \
  "$(crossings 'machine_face\.h|(machine|captures)/[^/]+\.h' "$top/src/captures")"
report "the options' parser stands on the standard library alone" \
  "$(crossings 'options/[^/]+\.h' "$top/src/options")"
report "frontends may use src/, never the tools" \
  "$(crossings "machine_face\\.h|(machine|captures|frontends|options|$program_folders)/.+" "$top/src/frontends")"
report "the score compiler uses of the program only the song format and the note table" \
  "$(crossings "tools/compose/[^/]+\\.h|tools/midi/midi_cli\\.h|options/option_parser\\.h|$song_format|$output_layer" "$top/tools/compose")"
report "the MIDI bridge uses of the program only the song format and the note table" \
  "$(crossings "tools/(compose|midi)/[^/]+\\.h|options/option_parser\\.h|$song_format|$output_layer" "$top/tools/midi")"
tool_files=$(find "$top/tools" -maxdepth 1 -type f \( -name '*.cpp' -o -name '*.h' \) 2>/dev/null)
# shellcheck disable=SC2086
[ -z "$tool_files" ] || report "the tools use the character set, the compiler and the song format" \
  "$(crossings "tools/[^/]+\\.h|tools/compose/[^/]+\\.h|machine/cp437\\.h|$song_format" $tool_files)"

exit $status
