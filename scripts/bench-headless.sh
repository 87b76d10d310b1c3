#!/bin/bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# Whole-process timings: `vorsel --headless --seconds S --wav` on every
# bundled song with each OPL core (process start, load, program, synth and
# WAV writing together), as a multiple of real time; then CANON with only a
# VGM at two lengths, with its peak memory; last the start of a short run,
# `--seconds 0.01` of DEMO, against /bin/true. (The window: bench-window.sh.)
#
#   scripts/bench-headless.sh VORSEL [SECONDS]
#
# Prints CSV rows: name,cpu_seconds,wall_seconds,figure,unit[,peak MB]
# and: flac against wav,CORE,FLAC wall s,WAV wall s,FLAC CPU s,WAV CPU s
# and: headless start,CPU ms,/bin/true CPU ms,libraries loaded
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

# Only a VGM (no audio output): nothing is synthesized and nothing kept, so
# the run is fast and its memory does not grow with the song's length.
# Its speed is song time over CPU time (a loaded machine stretches the wall
# clock, not the work); /usr/bin/time gives the maximum resident size.
if [ -x /usr/bin/time ]; then
  cp "$source_dir/songs/CANON.VSL" "$work/"
  for vgm_seconds in 1200 3000; do
    (cd "$work" && /usr/bin/time -f "%e %U %S %M" -o "$work/time.txt" \
      "$vorsel" --headless --seconds "$vgm_seconds" --vgm "$work/out.vgm" CANON.VSL >/dev/null)
    read -r wall user sys rss_kb <"$work/time.txt"
    awk -v s="$vgm_seconds" -v w="$wall" -v u="$user" -v y="$sys" -v m="$rss_kb" \
      'BEGIN {c = u + y; printf "vgm only %d s CANON,%.3f,%.3f,%.0f,x real time (CPU),%.1f\n", s, c, w, s / (c > 0 ? c : 0.01), m / 1024}'
  done
fi

# A FLAC export against the WAV export of the same 60 s (DEMO, each core):
# medians of 5 interleaved pairs, wall clock (the cost a user waits for)
# and CPU time.
(cd "$work" && /usr/bin/python3 - "$vorsel" <<'PY'
import os, statistics, subprocess, sys, time
def run(core, option, out):
    start = time.monotonic()
    child = subprocess.Popen([sys.argv[1], "--headless", "--seconds", "60", "--opl", core, option, out, "DEMO.VSL"],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, _, usage = os.wait4(child.pid, 0)
    return time.monotonic() - start, usage.ru_utime + usage.ru_stime
for core in ("nuked", "ym3812", "dosbox"):
    runs = {"wav": [], "flac": []}
    for _ in range(5):
        runs["wav"].append(run(core, "--wav", "out.wav"))
        runs["flac"].append(run(core, "--audio", "out.flac"))
    wall = {k: statistics.median(w for w, _ in v) for k, v in runs.items()}
    cpu = {k: statistics.median(c for _, c in v) for k, v in runs.items()}
    print("flac against wav,%s,%.3f,%.3f,%.3f,%.3f" % (core, wall["flac"], wall["wav"], cpu["flac"], cpu["wav"]))
PY
)

# The start: 41 runs, each beside one of /bin/true, their CPU time (user and
# system, to the microsecond, from wait4) as medians; and the shared
# libraries the dynamic loader maps for it.
cp "$source_dir/songs/DEMO.VSL" "$work/"
libraries=$(ldd "$vorsel" | grep -c '=>' || true)
(cd "$work" && /usr/bin/python3 - "$vorsel" "$libraries" <<'PY'
import os, statistics, subprocess, sys
def cpu_ms(args):
    child = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, _, usage = os.wait4(child.pid, 0)
    return (usage.ru_utime + usage.ru_stime) * 1e3
runs = {"vorsel": [], "true": []}
for _ in range(41):
    runs["vorsel"].append(cpu_ms([sys.argv[1], "--headless", "--seconds", "0.01", "DEMO.VSL"]))
    runs["true"].append(cpu_ms(["/bin/true"]))
print("headless start,%.2f,%.2f,%s" % (statistics.median(runs["vorsel"]), statistics.median(runs["true"]), sys.argv[2]))
PY
)
