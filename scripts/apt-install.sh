#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# Installs those of the Debian packages named that are missing, for WHAT
# (said in its messages): apt-get as root, else through sudo when sudo lets
# this user (asking for the password on a terminal). It first says how many
# packages it installs, how much it downloads and how much disk they take.
# When nobody can install them it names them and the command to run as
# root, and exits with status 1.
#   scripts/apt-install.sh [--plan] WHAT PACKAGE...
# --plan: only say what would be installed (nothing when nothing is missing).
set -e
plan_only=
[ "${1:-}" = --plan ] && { plan_only=1; shift; }
what=$1; shift
missing=""
for p; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

advice() {
  echo "These Debian packages are missing for $what:$missing" >&2
  echo "$1: install them as root, for example with" >&2
  echo "  su -c 'apt-get install --no-install-recommends$missing'" >&2
  echo "and run make again." >&2
  exit 1
}
if [ "$(id -u)" -eq 0 ]; then
  sudo=""
elif ! command -v sudo >/dev/null 2>&1; then
  advice "You are not root and sudo is not installed"
elif sudo -n true 2>/dev/null; then
  sudo="sudo"
elif [ -t 0 ] && refusal=$(sudo -v 2>&1 </dev/tty); then
  sudo="sudo"
else
  # sudo's own words, when it gave any: not in sudoers, a wrong password,
  # or no terminal to ask for one on.
  refusal=${refusal:-$(sudo -n true 2>&1 || true)}
  advice "sudo would not run apt-get for you ($(echo $refusal))"
fi

# apt-get's and dpkg's lines are shown only when something fails.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
export DEBIAN_FRONTEND=noninteractive
apt() { $sudo apt-get -o DPkg::Lock::Timeout=900 "$@"; }
failed() { cat "$log" >&2; echo "$1 (apt-get's output above)." >&2; exit 1; }
apt update -qq >"$log" 2>&1 || failed "Reading Debian's package lists failed"
apt install --print-uris --no-install-recommends -y $missing >"$log" 2>&1 || failed "The packages cannot be installed"
count=$(sed -n 's/^[0-9]* upgraded, \([0-9]*\) newly installed.*/\1/p' "$log")
download=$(sed -n 's/^Need to get \([^ ]* [^ ]*\).*/\1/p' "$log")
disk=$(sed -n 's/^After this operation, \([^ ]* [^ ]*\) of additional.*/\1/p' "$log")
figures="${count:-?} Debian packages for $what (${download:-?} to download, ${disk:-?} on disk):$missing"
[ -n "$plan_only" ] && { echo "To install: $figures"; exit 0; }
echo "Installing $figures"
apt install -y -qq --no-install-recommends $missing >"$log" 2>&1 || failed "Installing the packages failed"
