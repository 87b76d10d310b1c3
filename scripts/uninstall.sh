#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# Removes what make install installed, as CMake's install manifest lists it
# (each file as under PREFIX, found under DESTDIR when there is one), then the folders of
# vorsel's own that are left empty, and, without DESTDIR, brings the
# desktop's caches up to date as make install does.
#   scripts/uninstall.sh MANIFEST DESTDIR PREFIX
set -u
manifest=$1 destdir=$2 prefix=$3
if [ ! -s "$manifest" ]; then
  echo "Nothing to uninstall: $manifest is missing (make install writes it)." >&2
  exit 1
fi
removed=0
while IFS= read -r file || [ -n "$file" ]; do
  file=$destdir$file
  if [ -e "$file" ] || [ -L "$file" ]; then
    rm -f "$file" && removed=$((removed + 1))
  fi
done <"$manifest"
for dir in share/vorsel/songs share/vorsel/screenshots share/vorsel share/doc/vorsel libexec/vorsel \
  share/bash-completion/completions share/bash-completion; do
  rmdir "$destdir$prefix/$dir" 2>/dev/null || true
done
if [ -z "$destdir" ]; then
  update-mime-database "$prefix/share/mime" >/dev/null 2>&1 || true
  update-desktop-database "$prefix/share/applications" >/dev/null 2>&1 || true
  gtk-update-icon-cache -q -t "$prefix/share/icons/hicolor" >/dev/null 2>&1 || true
fi
echo "Removed $removed files installed under $destdir$prefix."
