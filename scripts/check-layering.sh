#!/bin/sh
# The rooms of src/ and what each may include (the build's include paths
# enforce the first rule as well; this check names every crossing):
#   program/    the original's modules: the face and the program's own
#               headers only; no SDL, POSIX or emulator header, and no clock,
#               environment or file access of their own
#   face/       the standard library only
#   machine/    the machine's own headers and the face: never the program,
#               a capture or a frontend
#   captures/   the captures, the machine and the face: never the program or
#               a frontend
#   frontends/  anything
# and, beside src/, the score compiler (tools/compose/) and its MIDI bridge
# (tools/midi/), which link the song format and the output layer alone: of
# the program, the song headers and the note table only; of the captures,
# captures/output_file.h. The compiler's main hands MIDI commands to
# the bridge; the bridge uses the compiler.
src=${1:-$(dirname "$0")/../src}
status=0

program_folders='app|state|fm|song|playback|views|ui|mouse|files'

# Prints the quoted includes of a room's files that do not match the allowed
# pattern; a path climbing out with .. never matches.
quoted_outside() {
  room=$1 allowed=$2
  [ -d "$src/$room" ] || return 0
  grep -rnE '#[[:space:]]*include[[:space:]]*"' "$src/$room" --include='*.cpp' --include='*.h' |
    grep -vE "#[[:space:]]*include[[:space:]]*\"($allowed)\"" 
  grep -rnE '#[[:space:]]*include[[:space:]]*"[^"]*\.\./' "$src/$room" --include='*.cpp' --include='*.h'
}

report() {
  if [ -n "$2" ]; then
    echo "$1:"
    echo "$2"
    status=1
  fi
}

report "program modules may include only the face and their own headers" \
  "$(quoted_outside program "machine_face\.h|($program_folders)/[^\"]+")"
report "program modules may not reach the host themselves" "$(grep -rnE \
    -e '#[[:space:]]*include[[:space:]]*[<"](SDL|adplug/|vterm|png\.h|zlib|unistd|fcntl|dirent|termios|pty|signal|sys/|pthread|poll\.h)' \
    -e '#[[:space:]]*include[[:space:]]*<(chrono|ctime|time\.h|fstream|cstdio|stdio\.h|filesystem|thread|random|iostream)>' \
    -e '\b(fopen|freopen|getenv|setenv|secure_getenv|time\(|clock\(|gettimeofday|clock_gettime|opendir|readdir|popen|system\()' \
    -r "$src/program" --include='*.cpp' --include='*.h' 2>/dev/null)"
report "the face stands on the standard library alone" "$(quoted_outside face '')"
report "the machine knows nothing of the program, the captures or the frontends" \
  "$(quoted_outside machine 'machine_face\.h|machine/[^"]+')"
report "captures may use the machine, never the program or a frontend" \
  "$(quoted_outside captures 'machine_face\.h|(machine|captures)/[^"]+')"

compose=$src/../tools/compose
[ -d "$compose" ] && report "the score compiler uses of the program only the song format and the note table" \
  "$(grep -rnE '#[[:space:]]*include[[:space:]]*"' "$compose" --include='*.cpp' --include='*.h' |
    grep -vE '#[[:space:]]*include[[:space:]]*"(tools/compose/[^".]+\.h|tools/midi/midi_cli\.h|song/song(_file)?\.h|playback/note_table\.h|captures/output_file\.h)"')"
midi=$src/../tools/midi
[ -d "$midi" ] && report "the MIDI bridge uses of the program only the song format and the note table" \
  "$(grep -rnE '#[[:space:]]*include[[:space:]]*"' "$midi" --include='*.cpp' --include='*.h' |
    grep -vE '#[[:space:]]*include[[:space:]]*"(tools/(compose|midi)/[^".]+\.h|song/song(_file)?\.h|playback/note_table\.h)"')"

[ $status -eq 0 ] && echo "layering: every room includes only what it may"
exit $status
