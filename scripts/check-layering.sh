#!/bin/sh
# The program modules (every folder of src/ but platform/) reach the machine
# only through the virtual PC: no SDL, POSIX or emulator header, and no clock,
# environment or file access of their own.
src=${1:-$(dirname "$0")/../src}
status=0
for dir in app fm song playback views ui mouse files; do
  [ -d "$src/$dir" ] || continue
  hits=$(grep -nE \
    -e '#[[:space:]]*include[[:space:]]*[<"](SDL|adplug/|vterm|png\.h|zlib|unistd|fcntl|dirent|termios|pty|signal|sys/|pthread|poll\.h)' \
    -e '#[[:space:]]*include[[:space:]]*<(chrono|ctime|time\.h|fstream|cstdio|stdio\.h|filesystem|thread|random|iostream)>' \
    -e '\b(fopen|freopen|getenv|setenv|secure_getenv|time\(|clock\(|gettimeofday|clock_gettime|opendir|readdir|popen|system\()' \
    -r "$src/$dir" --include='*.cpp' --include='*.h')
  if [ -n "$hits" ]; then
    echo "$hits"
    status=1
  fi
done
[ $status -eq 0 ] && echo "layering: program modules use the virtual PC only"
exit $status
