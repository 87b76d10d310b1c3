#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# vorsel and its window's executable: a headless vorsel needs no library of
# SDL, the window system or a sound server; a window run becomes
# vorsel-window, found beside vorsel (a build tree) or in libexec (an
# install), and says so when it is missing.
#   window_start_test.sh VORSEL_BINARY
vorsel=$(realpath "$1")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
cd "$tmp"

window_libraries='libSDL2|libX11|libxcb|libwayland|libpulse|libasound|libdbus|libdecor|libxkbcommon|libdrm|libgbm'
ldd "$vorsel" >ldd.txt || fail "ldd $vorsel failed"
grep -E "$window_libraries" ldd.txt && fail "vorsel loads window libraries (above)"
ldd "$(dirname "$vorsel")/vorsel-window" | grep -q libSDL2 || fail "vorsel-window does not link SDL2"

# No display: vorsel-window itself answers, once, after the song's reason.
no_display() { env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$@"; }
no_display "$vorsel" missing.vsl >out 2>err
status=$?
[ $status -eq 1 ] || fail "no display: status $status"
[ "$(sed -n 1p err)" = "vorsel: cannot load missing.vsl: not found" ] && [ "$(grep -c 'cannot load' err)" -eq 1 ] &&
  grep -q '^vorsel: no display: ' err || fail "no display: stderr was: $(cat err)"

# The window's executable missing: one line naming where it was looked for.
mkdir -p alone/bin && cp "$vorsel" alone/bin/vorsel
no_display alone/bin/vorsel missing.vsl >out 2>err
status=$?
[ $status -eq 1 ] || fail "no vorsel-window: status $status"
[ "$(cat err)" = "vorsel: no window: cannot start $tmp/alone/bin/../libexec/vorsel/vorsel-window: No such file or directory" ] ||
  fail "no vorsel-window: stderr was: $(cat err)"
# Headless runs never need it.
alone/bin/vorsel --headless --seconds 0.1 --screenshot shot.png >out 2>err && [ -s shot.png ] ||
  fail "headless without vorsel-window: $(cat err)"
# ...and found in libexec as installed.
mkdir -p alone/libexec/vorsel && cp "$(dirname "$vorsel")/vorsel-window" alone/libexec/vorsel/
no_display alone/bin/vorsel >out 2>err
status=$?
[ $status -eq 1 ] && grep -q '^vorsel: no display: ' err || fail "vorsel-window in libexec: status $status, stderr: $(cat err)"

[ $failures -eq 0 ] && echo "window start: all checks passed"
[ $failures -eq 0 ]
