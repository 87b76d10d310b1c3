#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# Runs a build's ctest suite (the arguments after BUILD_DIR go to ctest) and
# then makes sure that no process it started outlives it: every process that
# carries this run's mark in its environment is named, killed, and fails
# the run, even when every test passed.
#   scripts/run-suite.sh BUILD_DIR [CTEST_ARGUMENTS...]
set -u
build=$1; shift
mark="suite-$$-$(date +%s%N)"
export VORSEL_SUITE_RUN="$mark"
(cd "$build" && ctest --output-on-failure -j "${JOBS:-$(nproc)}" "$@")
status=$?

# Our own processes that still carry the mark: /proc/PID/environ holds a
# process's environment as it was started.
left=""
for environ in /proc/[0-9]*/environ; do
  p=${environ#/proc/}; p=${p%/environ}
  [ "$p" = $$ ] && continue
  grep -qzx "VORSEL_SUITE_RUN=$mark" "$environ" 2>/dev/null && left="$left $p"
done
if [ -n "$left" ]; then
  echo "The suite left processes running; killed:" >&2
  for p in $left; do
    echo "  $p $(tr '\0' ' ' <"/proc/$p/cmdline" 2>/dev/null) (in $(readlink "/proc/$p/cwd" 2>/dev/null))" >&2
    kill -KILL "$p" 2>/dev/null
  done
  exit 1
fi
exit $status
