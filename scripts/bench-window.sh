#!/bin/bash
# The window frontend under Xvfb: its CPU use over 10 s by thread (the main
# thread, SDL's audio thread, the rest) with DEMO playing on each OPL core
# and with no song, then its input latency (scripts/measure-input-latency.py:
# event to drawn pixels, pointer moves and quick clicks).
#
#   scripts/bench-window.sh VORSEL
#
# Prints CSV rows:
#   window CPU,CASE,total %,main %,audio %,other %   (shares of one core)
#   window latency,KIND,median ms,p90 ms,max ms,missed
# and one "window,...,did not run" row without xvfb-run or python3-xlib.
set -eu
vorsel=$(realpath "$1")
source_dir=$(cd "$(dirname "$0")/.." && pwd)
if ! command -v xvfb-run >/dev/null 2>&1 || ! /usr/bin/python3 -c 'import Xlib' 2>/dev/null; then
  echo "window,,,,,did not run (xvfb-run or python3-xlib missing)"
  exit 0
fi
work=$(mktemp -d /tmp/vorsel-bench-window-XXXXXX)
trap 'rm -rf "$work"' EXIT
cp "$source_dir/songs/DEMO.VSL" "$work/"

cat >"$work/inside.sh" <<'EOF'
#!/bin/bash
# Runs inside xvfb-run: $1 the work folder, $2 vorsel, $3 the latency probe.
cd "$1"
ticks=$(getconf CLK_TCK)
# utime + stime of each thread of $1 as "tid name ticks" lines (SDL names
# its threads; the main thread's id is the process's).
threads() {
  for task in /proc/"$1"/task/*; do
    comm=$(cat "$task/comm" 2>/dev/null) || continue
    awk -v c="$comm" -v tid="${task##*/}" '{sub(/^.*\) /, ""); print tid, c, $12 + $13}' "$task/stat" 2>/dev/null
  done
}
start() {
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$1/window.raw" "$2" "${@:3}" >/dev/null 2>&1 &
  pid=$!
}
stop() { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true; }
cpu_case() {
  local name=$1
  shift
  start "$VORSEL_WORK" "$VORSEL" "$@"
  sleep 2
  threads "$pid" >before.txt
  sleep 10
  threads "$pid" >after.txt
  stop
  awk -v name="$name" -v t="$ticks" -v pid="$pid" '
    FNR == NR { before[$1] = $3; next }
    { d = $3 - before[$1]; total += d
      if ($1 == pid) main += d; else if ($2 ~ /^SDLAudio/) audio += d; else other += d }
    END { s = 10 * t / 100; printf "window CPU,%s,%.1f,%.1f,%.1f,%.1f\n", name, total / s, main / s, audio / s, other / s }
  ' before.txt after.txt
}
export VORSEL_WORK=$1 VORSEL=$2
cpu_case "DEMO playing (nuked)" DEMO.VSL
cpu_case "no song (nuked)"
cpu_case "DEMO playing (dosbox)" --opl dosbox DEMO.VSL
cpu_case "DEMO playing (ym3812)" --opl ym3812 DEMO.VSL

start "$1" "$2" --scale 2 DEMO.VSL
wid=$(timeout 20 xdotool search --sync --onlyvisible --name vorsel | head -n 1)
sleep 1
/usr/bin/python3 "$3" "$wid" 2 60 | sed 's/^/window latency,/'
stop
EOF
chmod +x "$work/inside.sh"
xvfb-run -a -s "-screen 0 1600x1200x24" "$work/inside.sh" "$work" "$vorsel" \
  "$source_dir/scripts/measure-input-latency.py" 2>/dev/null ||
  echo "window,,,,,did not run (no display or no window)"
