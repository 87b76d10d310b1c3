#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# Fetches and unpacks Debian's source package of libadplug, the same code the
# native build links, for builds that compile its OPL emulator cores
# themselves. The unpacked tree is cached outside the repository; the
# machine's own apt setup is left alone: the source entry, the package lists
# and the download cache are private to this script.
#
#   scripts/fetch-adplug-source.sh          prints the unpacked tree's path
#
# VORSEL_CACHE (default ~/.cache/vorsel) says where the cache lives.
set -e
version=2.3.3
debian_version=2.3.3+dfsg-2
cache="${VORSEL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vorsel}"
tree="$cache/adplug-$version"

if [ -f "$tree/.complete" ]; then
  echo "$tree"
  exit 0
fi

# One fetch at a time: another build may be fetching into the same cache.
mkdir -p "$cache"
exec 9>"$cache/.adplug-fetch.lock"
flock 9
if [ -f "$tree/.complete" ]; then
  echo "$tree"
  exit 0
fi

apt_root="$cache/apt"
mkdir -p "$apt_root/lists/partial" "$apt_root/archives/partial" "$apt_root/sources.list.d"
cat >"$apt_root/sources.list" <<EOF
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main
EOF
set -- \
  -o Dir::Etc::sourcelist="$apt_root/sources.list" \
  -o Dir::Etc::sourceparts="$apt_root/sources.list.d" \
  -o Dir::State::Lists="$apt_root/lists" \
  -o Dir::Cache="$apt_root" \
  -o Dir::Cache::archives="$apt_root/archives" \
  -o Dir::Cache::pkgcache="" -o Dir::Cache::srcpkgcache="" \
  -o Debug::NoLocking=true \
  -o APT::Sandbox::User="$(id -un)"

echo "Fetching the source of adplug $debian_version from Debian's archive" >&2
apt-get -qq "$@" update >&2
work="$cache/adplug-fetch.$$"
rm -rf "$work"
mkdir -p "$work"
(cd "$work" && apt-get -qq "$@" --only-source --download-only source "adplug=$debian_version" >&2)
# apt has checked the files against the archive's signed index; dpkg-source
# has no keyring for the uploader's own signature, so its words on that are
# kept for a failure.
if ! (cd "$work" && dpkg-source -x adplug_"$debian_version".dsc "adplug-$version" >"$work/unpack.log" 2>&1); then
  cat "$work/unpack.log" >&2
  exit 1
fi
[ -f "$work/adplug-$version/src/emuopl.cpp" ] || { echo "fetch-adplug-source: unexpected source tree" >&2; exit 1; }
rm -rf "$tree"
mv "$work/adplug-$version" "$tree"
rm -rf "$work"
touch "$tree/.complete"
echo "$tree"
