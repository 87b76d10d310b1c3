#!/bin/bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# `make bench`: runs vorsel_bench, the whole-process timings of
# scripts/bench-headless.sh and the window figures of scripts/bench-window.sh,
# and prints one table: every figure with the goal an issue set for it and
# whether this machine meets it.
#
#   scripts/bench-table.sh BUILD_DIR [BENCHMARK_FILTER]
#   scripts/bench-table.sh --from DIR
#
# Figures are CPU time per iteration (the benchmarks run on one thread), so
# other load on the machine disturbs them less than wall time would. With
# --from, nothing runs: the table is made of DIR's bench.json and
# ratio.json (vorsel_bench's JSON output; the latter of the interleaved
# repetitions), headless.csv (bench-headless.sh's) and window.csv
# (bench-window.sh's), any of them empty (tests/bench_table_test.sh).
set -eu
tables=$(mktemp -d /tmp/vorsel-bench-table-XXXXXX)
trap 'rm -rf "$tables"' EXIT
if [ "$1" = --from ]; then
  work=$(realpath "$2")
else
  build=$(realpath "$1")
  filter=${2:-.}
  source_dir=$(cd "$(dirname "$0")/.." && pwd)
  work=$tables

  echo "Running vorsel_bench (a few minutes)..." >&2
  "$build/vorsel_bench" --benchmark_filter="$filter" --benchmark_out="$work/bench.json" \
    --benchmark_out_format=json >/dev/null 2>"$work/bench.err" || { cat "$work/bench.err" >&2; exit 1; }
  # The ratios to the bare emulator compare two runs that other load on the
  # machine slows unevenly: their medians over interleaved repetitions.
  ratio_filter='^BM_(HeadlessDemoWithWav|BareEmulatorSameAudio)/'
  : >"$work/ratio.json"
  if printf 'BM_HeadlessDemoWithWav/0\nBM_BareEmulatorSameAudio/0\n' | grep -qE -- "$filter"; then
    echo "Running the headless and bare runs, interleaved (a minute)..." >&2
    "$build/vorsel_bench" --benchmark_filter="$ratio_filter" --benchmark_repetitions=9 \
      --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
      --benchmark_out="$work/ratio.json" --benchmark_out_format=json >/dev/null 2>"$work/bench.err" ||
      { cat "$work/bench.err" >&2; exit 1; }
  fi
  echo "Running the whole-process timings..." >&2
  "$source_dir/scripts/bench-headless.sh" "$build/vorsel" >"$work/headless.csv"
  echo "Running the window under Xvfb, rounds beside the bare core (about four minutes)..." >&2
  "$source_dir/scripts/bench-window.sh" "$build/vorsel" "$build/vorsel_bench" >"$work/window.csv"
fi

echo "Machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'), $(date -u +%Y-%m-%d)"
# The JSON output, one run a record: "key": value lines between braces.
sed -n '/"benchmarks"/,$p' "$work/bench.json" >"$tables/results.json"
sed -n '/"benchmarks"/,$p' "$work/ratio.json" >>"$tables/results.json"
awk -v headless="$work/headless.csv" -v window="$work/window.csv" '
# Splits one CSV line into f[1..n], honouring double quotes.
function csv(line, f,    n, i, c, q, field) {
  n = 0; field = ""; q = 0
  for (i = 1; i <= length(line); ++i) {
    c = substr(line, i, 1)
    if (q) { if (c == "\"") { if (substr(line, i + 1, 1) == "\"") { field = field "\""; ++i } else q = 0 } else field = field c }
    else if (c == "\"") q = 1
    else if (c == ",") { f[++n] = field; field = "" }
    else field = field c
  }
  f[++n] = field
  return n
}
function ns(v, unit) { v += 0; return unit == "ns" ? v : unit == "us" ? v * 1e3 : unit == "ms" ? v * 1e6 : v * 1e9 }
function show(t) {
  if (t < 1e3) return sprintf("%.1f ns", t)
  if (t < 1e6) return sprintf("%.2f us", t / 1e3)
  if (t < 1e9) return sprintf("%.2f ms", t / 1e6)
  return sprintf("%.2f s", t / 1e9)
}
# The goals the issues set: a name pattern, a limit in ns, and its words.
BEGIN {
  g = 0
  goal[++g] = "^BM_MainLoopPassIdle$";             limit[g] = 1e3;   words[g] = "< 1 us (#2)"
  goal[++g] = "^BM_DetectFmChip/";                 limit[g] = 50e3;  words[g] = "< 50 us (#2)"
  goal[++g] = "^BM_PresentWholeFrame/";            limit[g] = 1e6;   words[g] = "< 1 ms (#3)"
  goal[++g] = "^BM_DrawTextLine40AtStep1x2$";      limit[g] = 20e3;  words[g] = "< 20 us (#3)"
  goal[++g] = "^BM_FloodFillViewArea$";            limit[g] = 2e6;   words[g] = "< 2 ms (#3)"
  goal[++g] = "^BM_StepChannelsNothingDue$";       limit[g] = 300;   words[g] = "< 300 ns (#4)"
  goal[++g] = "^BM_UpdateVuMeters10Channels$";     limit[g] = 5e3;   words[g] = "< 5 us (#4)"
  goal[++g] = "^BM_StaffPassDrawingANote/";        limit[g] = 20e3;  words[g] = "< 20 us (#4)"
  goal[++g] = "^BM_OpenAndCloseMenu/";             limit[g] = 100e3; words[g] = "< 100 us (#5)"
  goal[++g] = "^BM_(First)?ScanDirectoryOf10000Entries$"; limit[g] = 50e6; words[g] = "< 50 ms (#6)"
  goal[++g] = "^BM_DialogRedraw$";                 limit[g] = 2e6;   words[g] = "< 2 ms (#6)"
  fmt = "%-44s %-34s %12s  %-16s %s\n"
  printf fmt, "benchmark", "case", "figure", "goal", "verdict"
  printf fmt, "---------", "----", "------", "----", "-------"
}
/^ *\{/ { delete r; next }
/^ *"[a-z_]+": / {
  key = $0; sub(/^ *"/, "", key); sub(/".*/, "", key)
  value = $0; sub(/^ *"[a-z_]+": /, "", value); sub(/,$/, "", value); gsub(/^"|"$/, "", value)
  r[key] = value
  next
}
/^ *\}/ && ("name" in r) {
  name = r["name"]; label = r["label"]
  if (r["error_occurred"] == "true") { printf fmt, name, label, "-", "", "error: " r["error_message"]; next }
  t = ns(r["cpu_time"], r["time_unit"])
  if ("aggregate_name" in r) {
    # The interleaved repetitions: only their medians, for the ratios.
    if (r["aggregate_name"] == "median" && name ~ /^BM_HeadlessDemoWithWav\//) headless_ns[label] = t
    if (r["aggregate_name"] == "median" && name ~ /^BM_BareEmulatorSameAudio\//) bare_ns[label] = t
    delete r
    next
  }
  extra = ("x_real_time" in r) ? sprintf(" (%.0fx real time)", r["x_real_time"]) : ""
  target = ""; verdict = ""
  for (i = 1; i <= g; ++i) if (name ~ goal[i]) { target = words[i]; verdict = t + 0 < limit[i] ? "met" : "NOT MET" }
  printf fmt, name, label, show(t) extra, target, verdict
  delete r
}
END {
  # The floor: the whole headless run of a core against the same
  # writes rendered by that core alone.
  ratio_goal["nuked"] = 1.10; ratio_goal["dosbox"] = 1.10; ratio_goal["ym3812"] = 1.15
  for (core in headless_ns) if (core in bare_ns) {
    ratio = headless_ns[core] / bare_ns[core]
    printf fmt, "ratio HeadlessDemoWithWav / BareEmulator", core " (medians of 9)", sprintf("%.3f", ratio),
      sprintf("<= %.2f (#16)", ratio_goal[core]), (ratio <= ratio_goal[core] ? "met" : "NOT MET")
  }
  while ((getline line < headless) > 0) {
    csv(line, f)
    if (f[2] == "") { printf fmt, f[1], "", "-", "", f[5]; continue }
    if (f[1] == "flac against wav") {
      # Judged by CPU time, the cost whatever the other cores of the machine do;
      # the ratio of the wall clock beside it.
      printf fmt, "FLAC / WAV export, 60 s of DEMO", f[2] ", CPU (wall " sprintf("%.2f", f[3] / f[4]) ", medians of 5)",
        sprintf("%.2f", f[5] / f[6]), "<= 1.15 (#27)", (f[5] / f[6] <= 1.15 ? "met" : "NOT MET")
      continue
    }
    if (f[1] == "headless start") {
      printf fmt, "headless start, --seconds 0.01 DEMO", sprintf("median of 41; /bin/true %s ms; %s libraries", f[3], f[4]),
        f[2] " ms CPU", "<= 3 ms (#27)", (f[2] + 0 <= 3 ? "met" : "NOT MET")
      continue
    }
    if (f[1] ~ /^vgm only/) {
      printf fmt, f[1], "CPU " f[2] " s, wall " f[3] " s", sprintf("%.0fx real time", f[4]), ">= 500x (#16)", (f[4] + 0 >= 500 ? "met" : "NOT MET")
      printf fmt, f[1], "peak resident", sprintf("%.1f MB", f[6]), "<= 40 MB (#16)", (f[6] + 0 <= 40 ? "met" : "NOT MET")
      peak[++peaks] = f[6] + 0
      continue
    }
    printf fmt, f[1], "wall " f[3] " s, CPU " f[2] " s", sprintf("%.1fx real time", f[4]), "", ""
  }
  # Flat: the peak of the longer run within 10 % (or 1 MB) of the shorter one.
  if (peaks == 2) printf fmt, "vgm only, 3000 s against 1200 s", "peak resident", sprintf("%.1f / %.1f MB", peak[2], peak[1]),
    "flat (#16)", (peak[2] <= peak[1] * 1.1 || peak[2] <= peak[1] + 1 ? "met" : "NOT MET")
  # The window costs what its chip costs (#27): with a song, at most 1.25
  # times the real-time share of the bare core plus half a percent of a core;
  # with none, half a percent. No underrun in any round.
  while ((getline line < window) > 0) {
    csv(line, f)
    if (f[1] == "window CPU") {
      cap = f[7] != "" ? 1.25 * f[7] + 0.5 : 0.5
      said = f[7] != "" ? sprintf("<= %.2f %% (1.25 x bare %s + 0.5, #27)", cap, f[7]) : "<= 0.5 % (#27)"
      printf fmt, "window CPU, " f[2] " (median of rounds)", sprintf("main %s, audio %s, other %s", f[4], f[5], f[6]),
        sprintf("%.1f %%", f[3]), said, (f[3] + 0 <= cap ? "met" : "NOT MET")
      printf fmt, "window underruns, " f[2], "all rounds", f[8], "0 (#27)", (f[8] + 0 == 0 ? "met" : "NOT MET")
    } else if (f[1] == "window latency") {
      printf fmt, "window latency, " f[2], sprintf("p90 %s ms, max %s ms, %s missed", f[4], f[5], f[6]), f[3] " ms",
        "<= 5 ms added (#16)", "against the figure before (bench/README.md)"
    } else printf fmt, f[1], "", "-", "", f[6]
  }
  printf fmt, "hover change (#5)", "palette writes", "<= 5", "<= 5, none to VRAM", "asserted by the test Menus.AHoverChangeCostsAtMostFivePaletteWritesAndRedrawsNothing"
}' "$tables/results.json"
