# The shared start of the end-to-end scripts, sourced by them after they set
# e2e_name and e2e_tools (the tools they need beyond xdotool and xauth). It
# runs the calling script again inside its own virtual X display (exit 77,
# skipped, only when xvfb-run is missing), then gives it a scratch directory
# $work, kept only when a check failed, the helpers ok and fail, peak, and a
# cleanup that stops the player started as $pid.
if [ -z "${VORSEL_E2E_INSIDE:-}" ]; then
  command -v xvfb-run >/dev/null || { echo "SKIP: xvfb-run is not installed"; exit 77; }
  for tool in xdotool xauth $e2e_tools; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps.sh installs it)"; exit 1; }
  done
  export VORSEL_E2E_INSIDE=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
# The display's and audio's own libraries leave allocations at exit.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}detect_leaks=0"

work=$(mktemp -d "/tmp/vorsel-e2e-$e2e_name-XXXXXX")
failures=0
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  if [ $failures -eq 0 ]; then rm -rf "$work"; else echo "(the run's files are kept in $work)"; fi
}
trap cleanup EXIT

ok() { echo "ok - $*"; }
fail() { echo "FAIL - $*"; failures=$((failures + 1)); }

# The loudest sample of frames from + 1 to to of the disk audio driver's file.
peak() {
  od -An -v -t d2 -w4 "$work/sound.raw" |
    awk -v from="$1" -v to="$2" 'NR > from && NR <= to { for (i = 1; i <= 2; i++) { v = $i < 0 ? -$i : $i; if (v > m) m = v } } END { print m + 0 }'
}
