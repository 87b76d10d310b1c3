#!/bin/sh
# Installs what the build, the tests and the window need on Debian 12, when
# it is missing. Non-interactive; uses sudo when not root.
set -e
packages="build-essential cmake pkg-config git libsdl2-dev libadplug-dev console-data libvterm-dev \
libpng-dev zlib1g-dev xvfb xdotool xauth imagemagick libgtest-dev libgmock-dev libbenchmark-dev clang-14 \
libclang-rt-14-dev desktop-file-utils shared-mime-info groff-base libx11-dev dpkg-dev lintian appstream file"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get -o DPkg::Lock::Timeout=900 update -qq
$sudo apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends $missing
