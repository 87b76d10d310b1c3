#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# make bench's table (scripts/bench-table.sh) still reads what the benchmarks
# write: every goal it sets names a benchmark vorsel_bench has, and a short
# run of a few of them (a goal's, one with a real-time factor, the
# interleaved pair behind the ratio) comes out as rows with their figures,
# goals and verdicts. The figures of such a run mean nothing; the reading is
# what is checked. The whole-process and window timings' rows are not made
# here (they take minutes).
#   bench_table_test.sh VORSEL_BENCH SOURCE_DIR
set -u
bench=$1 src=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

timeout 60 "$bench" --benchmark_list_tests >"$tmp/names" || { echo "FAIL: vorsel_bench lists no benchmarks"; exit 1; }
sed -n 's/^ *goal\[++g\] = "\([^"]*\)";.*/\1/p' "$src/scripts/bench-table.sh" >"$tmp/goals"
[ -s "$tmp/goals" ] || fail "scripts/bench-table.sh sets no goals that this test can read"
while read -r goal; do
  grep -qE -- "$goal" "$tmp/names" || fail "the goal $goal names no benchmark of vorsel_bench"
done <"$tmp/goals"

quick="--benchmark_min_time=0.001 --benchmark_out_format=json"
timeout 120 "$bench" $quick --benchmark_filter='^BM_(MainLoopPassIdle|DetectFmChip/528|HeadlessDemoWithWav/0)$' \
  --benchmark_out="$tmp/bench.json" >/dev/null 2>"$tmp/bench.err" || fail "vorsel_bench did not run: $(cat "$tmp/bench.err")"
timeout 120 "$bench" $quick --benchmark_filter='^BM_(HeadlessDemoWithWav|BareEmulatorSameAudio)/0$' \
  --benchmark_repetitions=2 --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
  --benchmark_out="$tmp/ratio.json" >/dev/null 2>"$tmp/bench.err" ||
  fail "vorsel_bench did not run the interleaved pair: $(cat "$tmp/bench.err")"
: >"$tmp/headless.csv"
: >"$tmp/window.csv"
timeout 60 "$src/scripts/bench-table.sh" --from "$tmp" >"$tmp/table.txt" || fail "bench-table.sh --from failed"

# row PATTERN WHAT: a line of the table matches the extended regex.
row() { grep -qE -- "$1" "$tmp/table.txt" || fail "no row of $2 in the table"; }
figure='[0-9]+\.[0-9]+ (ns|us|ms|s)'
row '^benchmark +case +figure +goal +verdict$' "headings"
row "^BM_MainLoopPassIdle +$figure +< 1 us \(#2\) +(met|NOT MET)$" "BM_MainLoopPassIdle's figure against its goal"
row "^BM_DetectFmChip/528 +[a-z]+ +$figure +< 50 us \(#2\) +(met|NOT MET)$" "BM_DetectFmChip/528's figure against its goal"
row "^BM_HeadlessDemoWithWav/0 +nuked +$figure \([0-9]+x real time\)" "BM_HeadlessDemoWithWav/0's figure with its label and real-time factor"
row "^ratio HeadlessDemoWithWav / BareEmulator +nuked \(medians of 9\) +[0-9]+\.[0-9]{3} +<= 1\.10 \(#16\) +(met|NOT MET)$" \
  "the headless run's ratio to the bare core"
if grep -q "error:" "$tmp/table.txt"; then fail "the table reports an error: $(grep "error:" "$tmp/table.txt")"; fi

if [ $failures -ne 0 ]; then
  cat "$tmp/table.txt"
  exit 1
fi
echo "the benchmark table reads every goal's benchmark and the figures of a short run"
