#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# Builds the Debian packages in BUILD_DIR (default build/deb) and prints their
# paths, the player's first: a Release build under /usr with Debian's
# hardening flags, the screenshots, then CPack (cmake/package.cmake) for the
# player, and scripts/build-library-debs.sh for libvorsel and its plugins.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "${1:-$here/build/deb}"
build=$(realpath "${1:-$here/build/deb}")
jobs=${JOBS:-$(nproc)}
if [ ! -f "$build/CMakeCache.txt" ]; then
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  CFLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DVORSEL_PACKAGE=ON >/dev/null
else # a tree configured before the prefix was set here: vorsel.pc names /usr
  cmake -S "$here" -B "$build" -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
fi
cmake --build "$build" -j "$jobs" --target vorsel vorsel-compose screenshots >/dev/null
cd "$build"
rm -f vorsel_*.deb
cpack -G DEB >/dev/null
ls "$build"/vorsel_*.deb
"$here/scripts/build-library-debs.sh" "$build"
