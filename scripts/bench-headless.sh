#!/bin/bash
# Whole-process timings: `vorsel --headless --seconds S --wav` on every
# bundled song with each OPL core (process start, load, program, synth and
# WAV writing together), as a multiple of real time; then, when xvfb-run is
# there, the window frontend's own CPU use while it idles in the main loop
# with a song playing.
#
#   scripts/bench-headless.sh VORSEL [SECONDS]
#
# Prints CSV rows: name,cpu_seconds,wall_seconds,figure,unit
set -eu
vorsel=$(realpath "$1")
seconds=${2:-${BENCH_SONG_SECONDS:-60}}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d /tmp/vorsel-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

ticks=$(getconf CLK_TCK)

for song in "$source_dir"/songs/*.VSL; do
  name=$(basename "$song" .VSL)
  cp "$song" "$work/"
  for core in nuked ym3812 dosbox; do
    start=$(date +%s%N)
    # Children's times reach /proc/$$/stat only once they are waited for,
    # which the command substitution's subshell does; so run it in this shell.
    before=$(awk '{print $16 + $17}' /proc/$$/stat)
    (cd "$work" && "$vorsel" --headless --seconds "$seconds" --opl "$core" --wav "$work/out.wav" "$name.VSL" >/dev/null)
    after=$(awk '{print $16 + $17}' /proc/$$/stat)
    end=$(date +%s%N)
    wall=$(awk -v s="$start" -v e="$end" 'BEGIN {printf "%.3f", (e - s) / 1e9}')
    cpu=$(awk -v a="$after" -v b="$before" -v t="$ticks" 'BEGIN {printf "%.3f", (a - b) / t}')
    x=$(awk -v s="$seconds" -v w="$wall" 'BEGIN {printf "%.1f", s / w}')
    echo "headless ${seconds} s $name --opl $core,$cpu,$wall,$x,x real time"
  done
done

# The window idling with a song playing: its CPU time over 10 s, measured
# from /proc after 2 s of start-up, as a share of one core.
if command -v xvfb-run >/dev/null 2>&1; then
  cat >"$work/window.sh" <<'EOF'
#!/bin/bash
cd "$1"
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$1/window.raw" "$2" DEMO.VSL >/dev/null 2>&1 &
pid=$!
sleep 2
t0=$(awk '{print $14 + $15}' /proc/$pid/stat 2>/dev/null || echo x)
sleep 10
t1=$(awk '{print $14 + $15}' /proc/$pid/stat 2>/dev/null || echo x)
kill $pid 2>/dev/null
wait $pid 2>/dev/null
echo "$t0 $t1"
EOF
  chmod +x "$work/window.sh"
  cp "$source_dir/songs/DEMO.VSL" "$work/"
  read -r t0 t1 < <(xvfb-run -a -s "-screen 0 1280x1024x24" "$work/window.sh" "$work" "$vorsel" 2>/dev/null || echo "x x")
  if [ "$t0" != x ] && [ "$t1" != x ]; then
    awk -v a="$t0" -v b="$t1" -v t="$ticks" \
      'BEGIN {c = (b - a) / t; printf "window idle over 10 s (DEMO playing),%.3f,10.000,%.1f,%% of a core\n", c, c * 10}'
  else
    echo "window idle over 10 s (DEMO playing),,,,did not run (no display or no window)"
  fi
fi
