#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# Builds the libFuzzer targets with clang and runs them all at once, each for
# FUZZ_SECONDS (default 60), then prints one line per target: executions,
# coverage (cov: edges, ft: features), corpus size and the verdict.
#
#   scripts/run-fuzz.sh [BUILD_DIR] [TARGET ...]
#
# New inputs go to BUILD_DIR/fuzz-corpus/<target> (kept between runs), the
# seeds are read from fuzz/corpus/<target>; an input that breaks something is
# written to BUILD_DIR/fuzz-artifacts/<target>/ and the script fails.
set -eu

src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$src/build/fuzz}
[ $# -gt 0 ] && shift
case $build in /*) ;; *) build=$(pwd)/$build ;; esac
seconds=${FUZZ_SECONDS:-60}
targets=${*:-song_loader script dos_names dos_resolve compose decompile midi numbers exports library}
jobs=${JOBS:-$(nproc)}
clang=${FUZZ_CXX:-clang++-14}

command -v "$clang" >/dev/null || { echo "run-fuzz: $clang is needed (apt-get install clang-14 libclang-rt-14-dev)" >&2; exit 1; }
cmake -S "$src" -B "$build" -DVORSEL_FUZZ=ON -DCMAKE_CXX_COMPILER="$clang" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$jobs" --target fuzz_targets >/dev/null

# The limits of one input. MIDI inputs reach a megabyte, where the shapes
# that once took cubic time or a gigabyte of memory live (a hundred
# thousand notes at once, tens of thousands of tracks); an input slower than
# 10 s or a single allocation over 512 MB is a finding, and a process over
# 1 GB (the sanitizer's quarantine and the allocator's caches hold about
# 500 MB once the corpus of a 10-minute run is read; one input at most
# 100 MB). len_control=0 lets inputs reach
# that length at once (libFuzzer otherwise grows it a little at a time: in
# 10 minutes to about a kilobyte).
# A score or a script reaches 256 kB, past a score of a whole song (32767
# notes) and a script of ten thousand events; a register stream for the
# exports 64 kB, some thousands of writes rendered into every stem.
limits() {
  case $1 in
    midi) echo "-max_len=1048576 -len_control=0 -timeout=10 -rss_limit_mb=1024 -malloc_limit_mb=512" ;;
    compose | script) echo "-max_len=262144 -timeout=10 -rss_limit_mb=1024" ;;
    exports) echo "-max_len=65536 -timeout=25 -rss_limit_mb=2048" ;;
    *) echo "-timeout=25 -rss_limit_mb=4096" ;;
  esac
}

# Every path absolute: some targets change the current directory.
for t in $targets; do
  mkdir -p "$build/fuzz-corpus/$t" "$build/fuzz-artifacts/$t"
  # shellcheck disable=SC2046
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$build/fuzz/fuzz_$t" -max_total_time="$seconds" $(limits "$t") -print_final_stats=1 \
    -artifact_prefix="$build/fuzz-artifacts/$t/" "$build/fuzz-corpus/$t" "$src/fuzz/corpus/$t" \
    >"$build/fuzz-$t.log" 2>&1 &
done
status=0
wait || status=1

printf '%-12s %12s %8s %8s %8s  %s\n' target executions cov ft corpus verdict
for t in $targets; do
  log=$build/fuzz-$t.log
  line=$(grep -E '(pulse|NEW|REDUCE|DONE|INITED) +cov:' "$log" | tail -n 1)
  cov=$(echo "$line" | sed -n 's/.*cov: \([0-9]*\).*/\1/p')
  ft=$(echo "$line" | sed -n 's/.*ft: \([0-9]*\).*/\1/p')
  corp=$(echo "$line" | sed -n 's/.*corp: \([0-9]*\).*/\1/p')
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  if grep -qE '^(==[0-9]+==ERROR|SUMMARY: |fuzz property broken)' "$log" || [ -n "$(ls -A "$build/fuzz-artifacts/$t")" ]; then
    verdict="FOUND: see $log and $build/fuzz-artifacts/$t/"
    status=1
  else
    verdict=clean
  fi
  printf '%-12s %12s %8s %8s %8s  %s\n' "$t" "${runs:-?}" "${cov:-?}" "${ft:-?}" "${corp:-?}" "$verdict"
done
exit $status
