#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# Builds, beside the player's package, the Debian packages of libvorsel and
# its plugins from BUILD_DIR (a Release tree configured by build-deb.sh, under
# /usr) and prints their paths:
#   libvorsel0              the shared library, with its symbols and shlibs
#                           files and the ldconfig trigger
#   libvorsel-dev           vorsel.h, vorsel.pc and the link libvorsel.so
#   gstreamer1.0-vorsel     the GStreamer element vorseldec
#   audacious-plugin-vorsel the Audacious input plugin
# Each is a cmake install component staged with DESTDIR, given Debian's
# layout (stripped libraries, the copyright file, the changelog) and packed
# with dpkg-deb; Depends come from dpkg-shlibdeps, with libvorsel0's own
# shlibs. A plugin whose headers were missing at configure time is left out.
#   build-library-debs.sh BUILD_DIR
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "$1")
jobs=${JOBS:-$(nproc)}
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
maintainer="vorsel developer <dev@vorsel.example>"
homepage=$(sed -n 's/^VORSEL_HOMEPAGE:STRING=//p' "$build/CMakeCache.txt")
targets=vorsel_library
grep -q '^GST_FOUND:INTERNAL=1' "$build/CMakeCache.txt" && targets="$targets gstvorsel"
grep -q '^AUDACIOUS_FOUND:INTERNAL=1' "$build/CMakeCache.txt" && targets="$targets vorsel_audacious"
cmake --build "$build" -j "$jobs" --target $targets >/dev/null
stage=$build/library-debs
rm -rf "$stage" && mkdir -p "$stage"
rm -f "$build"/libvorsel0_*.deb "$build"/libvorsel-dev_*.deb "$build"/gstreamer1.0-vorsel_*.deb \
  "$build"/audacious-plugin-vorsel_*.deb

# The shlibs file: libvorsel0 serves the soname from its first version on.
shlibs=$stage/shlibs
echo "libvorsel 0 libvorsel0 (>= $version)" > "$shlibs"

# pack PACKAGE COMPONENT SECTION SUMMARY DESCRIPTION [DEPENDS]
pack() {
  package=$1 component=$2 section=$3 summary=$4 description=$5 depends=${6:-}
  root=$stage/$package
  DESTDIR=$root cmake --install "$build" --component "$component" >/dev/null
  find "$root" -name '*.so*' -type f | while read -r library; do
    strip --strip-unneeded --remove-section=.comment --remove-section=.note "$library"
    chmod 0644 "$library"
  done
  doc=$root/usr/share/doc/$package
  mkdir -p "$doc"
  install -m 0644 "$here/data/package/copyright" "$doc/copyright"
  gzip -9nc "$here/data/package/changelog" > "$doc/changelog.gz"
  chmod 0644 "$doc/changelog.gz"
  mkdir -p "$root/DEBIAN"
  # dpkg-shlibdeps wants a source tree's debian/control; a stand-in holds it.
  objects=$(find "$root/usr" -name '*.so*' -type f)
  if [ -n "$objects" ]; then
    mkdir -p "$stage/shlibdeps/debian"
    printf 'Source: vorsel\n\nPackage: %s\nArchitecture: any\n' "$package" > "$stage/shlibdeps/debian/control"
    cp "$shlibs" "$stage/shlibdeps/debian/shlibs.local"
    found=$(cd "$stage/shlibdeps" && dpkg-shlibdeps -O -l"$build" -e $objects 2>"$stage/shlibdeps.log" |
      sed -n 's/^shlibs:Depends=//p') || { cat "$stage/shlibdeps.log" >&2; exit 1; }
    depends=${depends:+$depends, }$found
  fi
  size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
  {
    echo "Package: $package"
    echo "Source: vorsel"
    echo "Version: $version"
    echo "Architecture: $arch"
    echo "Maintainer: $maintainer"
    echo "Installed-Size: $size"
    [ -n "$depends" ] && echo "Depends: $depends"
    echo "Section: $section"
    echo "Priority: optional"
    echo "Homepage: $homepage"
    echo "Description: $summary"
    echo "$description" | sed 's/^$/./; s/^/ /'
  } > "$root/DEBIAN/control"
  (cd "$root" && find usr -type f -exec md5sum {} + | sort -k2) > "$root/DEBIAN/md5sums"
  chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
  find "$root" -type d -exec chmod 0755 {} +
  dpkg-deb --root-owner-group -Zxz --build "$root" "$build/${package}_${version}_${arch}.deb" >/dev/null
  echo "$build/${package}_${version}_${arch}.deb"
}

library_text="libvorsel renders .VSL songs, the FM songs of an old DOS song player,
to audio: the song player itself runs on an emulated PC with a Sound
Blaster card, in virtual time, so the samples are those of
vorsel --headless, bit for bit. Its C API opens songs from memory or a
file, renders interleaved stereo, knows a song's length and loop before it
plays, seeks exactly, and gives channel mute and solo, notes, meters and
the player's screen."

# libvorsel0: the library, its symbols (all in the version node VORSEL_0,
# from the library's first version on) and the ldconfig trigger.
root=$stage/libvorsel0
mkdir -p "$root/DEBIAN"
echo "activate-noawait ldconfig" > "$root/DEBIAN/triggers"
cp "$shlibs" "$root/DEBIAN/shlibs"
library=$(find "$build" -maxdepth 1 -name 'libvorsel.so.0.*' -type f | head -n 1)
{
  echo "libvorsel.so.0 libvorsel0 #MINVER#"
  echo "* Build-Depends-Package: libvorsel-dev"
  objdump -T "$library" | awk '$NF ~ /^vorsel_|^VORSEL_0$/ && $(NF-1) == "VORSEL_0" { print " " $NF "@VORSEL_0 '"$version"'" }' |
    sort -u
} > "$root/DEBIAN/symbols"
chmod 0644 "$root/DEBIAN/triggers" "$root/DEBIAN/shlibs" "$root/DEBIAN/symbols"
# The library runs the player, whose fatal-error text is the original's own,
# spelling included.
mkdir -p "$root/usr/share/lintian/overrides"
printf '%s\n' '# The fatal-error screen'"'"'s text is the original program'"'"'s own, kept exactly' \
  '# as it showed it, its spelling included.' \
  'libvorsel0: spelling-error-in-binary occured occurred [usr/lib/*/libvorsel.so.0.*]' \
  > "$root/usr/share/lintian/overrides/libvorsel0"
chmod 0644 "$root/usr/share/lintian/overrides/libvorsel0"
pack libvorsel0 library-runtime libs "FM song rendering library for .VSL songs" "$library_text"
pack libvorsel-dev library-dev libdevel "FM song rendering library for .VSL songs - development files" \
  "$library_text
.
This package holds the header vorsel.h (the API, documented where it is
declared), the pkg-config file vorsel.pc and the link library." "libvorsel0 (= $version)"
case " $targets " in *" gstvorsel "*)
  pack gstreamer1.0-vorsel gstreamer sound "GStreamer element for .VSL FM songs" \
    "vorseldec decodes .VSL songs, the FM songs of an old DOS song player, in
any GStreamer player (gst-play-1.0, Totem, Rhythmbox): typefinding by the
magic \"Vorsel\", the duration and seeking answered, the title and the card
and core as tags, and the properties core, card, loops and fade. Its
samples are those of vorsel --headless for the same options." ;;
esac
case " $targets " in *" vorsel_audacious "*)
  pack audacious-plugin-vorsel audacious sound "Audacious input plugin for .VSL FM songs" \
    "The plugin plays .VSL songs, the FM songs of an old DOS song player, in
Audacious: the length shows before a song plays, seeking lands where it
should, and its settings choose the FM core, the card, the loop count and
the fade. Its samples are those of vorsel --headless for the same options." \
    "audacious (>= 4.2)" ;;
esac
