#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# Desktop integration, checked with the desktop's own tools:
#   desktop_test.sh entry   SOURCE_DIR             desktop-file-validate accepts the entry
#   desktop_test.sh mime    SOURCE_DIR             the type is known by name and by content
#   desktop_test.sh man     SOURCE_DIR VORSEL      the man page is clean and lists every option
#   desktop_test.sh compose-man SOURCE_DIR COMPOSE the same for vorsel-compose's page
#   desktop_test.sh install SOURCE_DIR BUILD_DIR   the install puts every file in place, the uninstall removes them
set -u
what=$1 src=$2
fail() { echo "FAIL: $*"; exit 1; }
need() { command -v "$1" >/dev/null || fail "$1 not found (scripts/install-deps.sh installs $2)"; }
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT

# read_page FILE: groff renders the man page without a warning; the text is
# kept in $page. section NAME: the lines from that heading to the next.
# lists SECTION PREFIX SUFFIX ITEM...: a line of SECTION begins with each
# PREFIX ITEM SUFFIX, indented as an item.
read_page() {
  need groff groff-base
  warnings=$(groff -man -ww -z "$1" 2>&1)
  [ -z "$warnings" ] || fail "groff: $warnings"
  page=$(groff -man -Tascii -P-cbou "$1" 2>/dev/null)
}
section() { echo "$page" | sed -n "/^$1\$/,/^[A-Z][A-Z ]*\$/p"; }
lists() {
  name=$1 prefix=$2 suffix=$3
  shift 3
  for item in "$@"; do
    section "$name" | grep -q -- "^       $prefix$item$suffix" || fail "$name lacks $prefix$item"
  done
}

case $what in
entry)
  need desktop-file-validate desktop-file-utils
  out=$(desktop-file-validate "$src/data/vorsel.desktop" 2>&1) || fail "$out"
  # Hints are not errors, but we want none either.
  [ -z "$out" ] || fail "$out"
  grep -qx 'Exec=vorsel %f' "$src/data/vorsel.desktop" || fail "Exec is not 'vorsel %f'"
  grep -qx 'MimeType=audio/x-vorsel;' "$src/data/vorsel.desktop" || fail "MimeType is not audio/x-vorsel"
  ;;
mime)
  need update-mime-database shared-mime-info
  mkdir -p "$tmp/mime/packages"
  cp "$src/data/vorsel-mime.xml" "$tmp/mime/packages/vorsel.xml"
  update-mime-database "$tmp/mime" >/dev/null 2>&1 || fail "update-mime-database refused the definition"
  grep -q '^[0-9]*:audio/x-vorsel:\*\.vsl$' "$tmp/mime/globs2" || fail "no *.vsl glob"
  grep -q 'audio/x-vorsel' "$tmp/mime/magic" && grep -q 'Vorsel' "$tmp/mime/magic" || fail "no magic"
  if command -v gio >/dev/null; then
    # Names in either case, and a song under any name by its first bytes.
    song="$src/songs/DEMO.VSL"
    cp "$song" "$tmp/SONG.VSL" && cp "$song" "$tmp/song.vsl" && cp "$song" "$tmp/no-extension"
    printf 'not a song' >"$tmp/other"
    for f in SONG.VSL song.vsl no-extension other; do
      type=$(XDG_DATA_DIRS="$tmp:/usr/share" XDG_DATA_HOME="$tmp/none" gio info -a standard::content-type "$tmp/$f" |
        sed -n 's/.*content-type: //p')
      case $f in other) [ "$type" != audio/x-vorsel ] || fail "$f taken for a song" ;;
      *) [ "$type" = audio/x-vorsel ] || fail "$f is '$type'" ;; esac
    done
  fi
  ;;
man)
  vorsel=$3
  read_page "$src/data/vorsel.1"
  # Every option of --help is an item of OPTIONS, every script event and
  # exit status an item of its section.
  lists OPTIONS '' '\( \|$\)' $("$vorsel" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)
  lists SCRIPTS 'TIME ' '\( \|$\)' mouse key type screenshot textdump opl card quit
  lists 'EXIT STATUS' '' '  ' 0 1 2 253 254
  ;;
compose-man)
  compose=$3
  read_page "$src/data/vorsel-compose.1"
  options=$("$compose" --help | grep -o -- ' --*[a-z][a-z-]*' | sort -u)
  [ -n "$options" ] || fail "vorsel-compose --help names no options"
  lists OPTIONS '' '\( \|$\)' $options
  lists 'EXIT STATUS' '' '  ' 0 1 2
  ;;
install)
  build=$3
  DESTDIR="$tmp/root" cmake --install "$build" --prefix /usr >/dev/null || fail "cmake --install failed"
  for f in bin/vorsel libexec/vorsel/vorsel-window libexec/vorsel/vorsel-opl-cores.so share/applications/vorsel.desktop share/mime/packages/vorsel.xml \
    share/icons/hicolor/scalable/apps/vorsel.svg share/icons/hicolor/48x48/apps/vorsel.png \
    share/icons/hicolor/scalable/mimetypes/audio-x-vorsel.svg share/man/man1/vorsel.1 \
    bin/vorsel-compose share/man/man1/vorsel-compose.1 share/metainfo/example.vorsel.vorsel.metainfo.xml \
    share/vorsel/songs/DEMO.VSL share/vorsel/songs/DEMO.vsc share/doc/vorsel/songs.md \
    share/bash-completion/completions/vorsel share/bash-completion/completions/vorsel-compose; do
    [ -s "$tmp/root/usr/$f" ] || fail "not installed: $f"
  done
  [ -x "$tmp/root/usr/bin/vorsel" ] || fail "bin/vorsel is not executable"
  [ -x "$tmp/root/usr/libexec/vorsel/vorsel-window" ] || fail "libexec/vorsel/vorsel-window is not executable"
  "$tmp/root/usr/bin/vorsel" --version >/dev/null || fail "the installed vorsel does not run"
  "$tmp/root/usr/bin/vorsel-compose" --patches | grep -q '^piano ' || fail "the installed vorsel-compose does not run"
  # make uninstall: every file gone, and vorsel's own folders with them.
  "$src/scripts/uninstall.sh" "$build/install_manifest.txt" "$tmp/root" /usr >/dev/null || fail "uninstall failed"
  left=$(find "$tmp/root" -type f -o -type l)
  [ -z "$left" ] || fail "left after uninstall: $left"
  for d in share/vorsel libexec/vorsel share/doc/vorsel share/bash-completion; do
    [ ! -e "$tmp/root/usr/$d" ] || fail "left after uninstall: $d"
  done
  ;;
*)
  fail "unknown check $what"
  ;;
esac
echo "$what: ok"
