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
# The flags go on the command line, not in the environment, so that a tree
# configured before (by an older script, or before C was a language of the
# build) takes them too: the environment counts only at a tree's first run.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DVORSEL_PACKAGE=ON \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $cppflags" \
  -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $cppflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" \
  -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$build" -j "$jobs" --target vorsel vorsel-compose screenshots >/dev/null
cd "$build"
rm -f vorsel_*.deb
cpack -G DEB >/dev/null
ls "$build"/vorsel_*.deb
"$here/scripts/build-library-debs.sh" "$build"
