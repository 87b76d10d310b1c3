# SPDX-License-Identifier: LGPL-2.1-or-later
# The program's version and its release date, for the native build and the
# web page's: every binary, the library's soname version, the package and
# the AppStream entry take them from here (data/package/changelog, the man
# pages and the README name the same version: the version_texts test).
set(VORSEL_VERSION 0.1.0)
set(VORSEL_RELEASE_DATE "2026-12-22")
