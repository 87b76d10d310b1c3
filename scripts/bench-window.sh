#!/bin/bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# The window frontend under Xvfb: its CPU use over 10 s by thread (the main
# thread, SDL's audio thread, the rest) with DEMO playing on each OPL core
# and with no song, in ROUNDS rounds (default 3) each followed by the bare
# core's real-time share (vorsel_bench's BM_BareCoreOneSecond: the core
# alone rendering a second of nine sounding voices), then its input latency
# (scripts/measure-input-latency.py: event to drawn pixels, pointer moves
# and quick clicks).
#
#   scripts/bench-window.sh VORSEL [VORSEL_BENCH]   (vorsel_bench: beside VORSEL)
#
# Prints CSV rows, the medians of the rounds:
#   window CPU,CASE,total %,main %,audio %,other %,bare %,underruns   (shares of one core)
#   window latency,KIND,median ms,p90 ms,max ms,missed
# and one "window,...,did not run" row without xvfb-run or python3-xlib.
set -eu
vorsel=$(realpath "$1")
bench=$(realpath "${2:-$(dirname "$vorsel")/vorsel_bench}")
rounds=${ROUNDS:-3}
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
# Runs inside xvfb-run: $1 the work folder, $2 vorsel, $3 the latency probe,
# $4 vorsel_bench, $5 the rounds.
cd "$1"
export VORSEL_WORK=$1 VORSEL=$2 VORSEL_BENCH=$4 ROUNDS=$5
# The CPU time of each thread of $1 as "tid name nanoseconds" lines, from
# the scheduler's own count (schedstat: to the nanosecond, where utime and
# stime are whole ticks of 10 ms, a tenth of a percent over 10 s); SDL names
# its threads; the main thread's id is the process's.
threads() {
  for task in /proc/"$1"/task/*; do
    comm=$(cat "$task/comm" 2>/dev/null) || continue
    awk -v c="$comm" -v tid="${task##*/}" '{print tid, c, $1}' "$task/schedstat" 2>/dev/null
  done
}
# SDL's disk driver stands in for the sound card; it writes into /dev/null,
# as a card's driver takes its buffer, because a growing file's writes
# (0.05-0.1 % of a core on ext4) are the file system's cost, not the window's.
start() {
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null "$2" "${@:3}" >/dev/null 2>"$1/window.err" &
  pid=$!
}
stop() { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true; }
# One round of a case: "total main audio other underruns".
cpu_round() {
  start "$VORSEL_WORK" "$VORSEL" "$@"
  sleep 2
  threads "$pid" >before.txt
  sleep 10
  threads "$pid" >after.txt
  stop
  # The window reports its underruns at its end, when there were any.
  underruns=$(sed -n 's/^vorsel: \([0-9]*\) audio underruns.*/\1/p' "$VORSEL_WORK/window.err")
  awk -v pid="$pid" -v u="${underruns:-0}" '
    FNR == NR { before[$1] = $3; next }
    { d = $3 - before[$1]; total += d
      if ($1 == pid) main += d; else if ($2 ~ /^SDLAudio/) audio += d; else other += d }
    END { s = 10 * 1e9 / 100; printf "%.2f %.2f %.2f %.2f %d\n", total / s, main / s, audio / s, other / s, u }
  ' before.txt after.txt
}
# The bare core's CPU for a second of audio, as % of a core.
bare_share() {
  "$VORSEL_BENCH" --benchmark_filter="^BM_BareCoreOneSecond/$1\$" --benchmark_format=csv 2>/dev/null |
    awk -F, '/^"BM_BareCoreOneSecond/ { t = $4; u = $5; gsub(/"/, "", u)
      ms = u == "ns" ? t / 1e6 : u == "us" ? t / 1e3 : u == "ms" ? t : t * 1e3; printf "%.3f\n", ms / 10 }'
}
# Rounds of every case, each case's round followed by its core alone.
cases=("DEMO playing (nuked)|0|DEMO.VSL" "no song (nuked)||" "DEMO playing (dosbox)|2|--opl dosbox DEMO.VSL"
       "DEMO playing (ym3812)|1|--opl ym3812 DEMO.VSL")
for round in $(seq "$ROUNDS"); do
  for c in "${cases[@]}"; do
    IFS='|' read -r name core args <<<"$c"
    # shellcheck disable=SC2086
    echo "$name|$(cpu_round $args)|$( [ -n "$core" ] && bare_share "$core")" >>rounds.txt
  done
done
for c in "${cases[@]}"; do
  name=${c%%|*}
  grep -F "$name|" rounds.txt | awk -F'|' -v name="$name" '
    function median(a, n,    i, j, t) {
      for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    { split($2, f, " "); ++n; tot[n] = f[1]; mn[n] = f[2]; au[n] = f[3]; ot[n] = f[4]; under += f[5]
      if ($3 != "") { ++b; bare[b] = $3 } }
    END { printf "window CPU,%s,%.1f,%.1f,%.1f,%.1f,%s,%d\n", name, median(tot, n), median(mn, n), median(au, n),
            median(ot, n), (b ? sprintf("%.2f", median(bare, b)) : ""), under }'
done

start "$1" "$2" --scale 2 DEMO.VSL
wid=$(timeout 20 xdotool search --sync --onlyvisible --name vorsel | head -n 1)
sleep 1
/usr/bin/python3 "$3" "$wid" 2 60 | sed 's/^/window latency,/'
stop
EOF
chmod +x "$work/inside.sh"
xvfb-run -a -s "-screen 0 1600x1200x24" "$work/inside.sh" "$work" "$vorsel" \
  "$source_dir/scripts/measure-input-latency.py" "$bench" "$rounds" 2>/dev/null ||
  echo "window,,,,,did not run (no display or no window)"
