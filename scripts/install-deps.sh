#!/bin/sh
# Installs the Debian 12 packages that are missing, for one of two purposes:
#   scripts/install-deps.sh run    building and running the player (make run, make install)
#   scripts/install-deps.sh test   those and the test tools (make test, make bench, make fuzz, make deb)
# Non-interactive: apt-get as root, else through sudo. With neither, it names
# the missing packages and exits with status 1.
set -e
run_packages="build-essential cmake pkg-config libsdl2-dev libadplug-dev console-data libvterm-dev \
libpng-dev zlib1g-dev libsndfile1-dev libsamplerate0-dev"
test_packages="xvfb xdotool xauth imagemagick libgtest-dev libgmock-dev libbenchmark-dev clang-14 \
libclang-rt-14-dev desktop-file-utils shared-mime-info groff-base libx11-dev dpkg-dev lintian appstream file abcmidi timidity freepats python3-mido python3-xlib time"
case "${1:-}" in
  run) packages=$run_packages ;;
  test) packages="$run_packages $test_packages" ;;
  *) echo "usage: $0 run|test" >&2; exit 2 ;;
esac
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  sudo=""
elif command -v sudo >/dev/null 2>&1; then
  sudo="sudo"
else
  echo "These Debian packages are missing:$missing" >&2
  echo "You are not root and sudo is not installed: install them as root, for example with" >&2
  echo "  su -c 'apt-get install --no-install-recommends$missing'" >&2
  echo "and run make again." >&2
  exit 1
fi
echo "Installing:$missing"
# apt-get's and dpkg's lines are shown only when something fails.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
export DEBIAN_FRONTEND=noninteractive
if ! { $sudo apt-get -o DPkg::Lock::Timeout=900 update -qq &&
       $sudo apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends $missing; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "Installing the packages failed (apt-get's output above)." >&2
  exit 1
fi
