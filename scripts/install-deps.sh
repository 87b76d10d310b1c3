#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# Installs the Debian 12 packages that are missing, for one of two purposes:
#   scripts/install-deps.sh [--plan] run    building and running the player (make run, make install)
#   scripts/install-deps.sh [--plan] test   those and the test tools (make test, make bench, make fuzz, make deb)
# scripts/apt-install.sh installs them, and first says how many and how
# much; --plan only says so.
set -e
plan=
[ "${1:-}" = --plan ] && { plan=--plan; shift; }
run_packages="build-essential cmake pkg-config libsdl2-dev libadplug-dev console-data libvterm-dev \
libpng-dev zlib1g-dev libsndfile1-dev libogg-dev libsamplerate0-dev"
test_packages="xvfb xdotool xauth imagemagick libflac-dev libgtest-dev libgmock-dev libbenchmark-dev clang-14 \
libclang-rt-14-dev desktop-file-utils shared-mime-info groff-base libx11-dev dpkg-dev lintian appstream file abcmidi timidity freepats python3-mido python3-xlib time libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-base-apps audacious audacious-plugins audacious-dev dbus-daemon vorbis-tools opus-tools"
case "${1:-}" in
  run) packages=$run_packages what="building and running vorsel" ;;
  test) packages="$run_packages $test_packages" what="building and testing vorsel" ;;
  *) echo "usage: $0 run|test" >&2; exit 2 ;;
esac
exec "${0%/*}/apt-install.sh" $plan "$what" $packages
