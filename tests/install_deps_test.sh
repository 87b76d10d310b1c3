#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# scripts/install-deps.sh, with stand-ins for id, dpkg-query, sudo and apt-get
# on a PATH that holds nothing else: who installs what, and the message when
# nobody can.
script=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
mkdir "$tmp/bin"
for tool in grep mktemp cat rm sed; do ln -s "$(command -v $tool)" "$tmp/bin/$tool"; done
# Every package is missing except those named in $tmp/installed.
cat > "$tmp/bin/dpkg-query" <<'STUB'
#!/bin/sh
for p; do :; done
grep -qx "$p" "$STUBS/installed" 2>/dev/null && echo "install ok installed"
STUB
printf '#!/bin/sh\necho "$STUB_UID"\n' > "$tmp/bin/id"
cat > "$tmp/bin/apt-get" <<'STUB'
#!/bin/sh
echo "apt-get $*" >> "$STUBS/calls"
case "$*" in *--print-uris*)
  echo "0 upgraded, 3 newly installed, 0 to remove and 0 not upgraded."
  echo "Need to get 1234 kB of archives."
  echo "After this operation, 5678 kB of additional disk space will be used." ;;
esac
case "$*" in *"install -y -qq"*) [ -z "$APT_FAILS" ] || { echo "E: no space left"; exit 100; } ;; esac
STUB
# sudo: lets the user when SUDO_REFUSES is unset, else says why not as sudo does.
cat > "$tmp/sudo" <<'STUB'
#!/bin/sh
if [ -n "$SUDO_REFUSES" ]; then echo "$SUDO_REFUSES" >&2; exit 1; fi
[ "$1" = -n ] && shift
[ "$1" = true ] && exit 0
echo "sudo" >> "$STUBS/calls"
"$@"
STUB
chmod +x "$tmp/bin/"* "$tmp/sudo"
export STUBS=$tmp
# run USES_SUDO UID SET: the script's status; its output in $tmp/out, calls in $tmp/calls.
run() {
  rm -f "$tmp/calls"
  if [ "$1" = yes ]; then cp "$tmp/sudo" "$tmp/bin/sudo"; else rm -f "$tmp/bin/sudo"; fi
  STUB_UID=$2 PATH="$tmp/bin" /bin/sh "$script" "$3" > "$tmp/out" 2>&1
}

run no 0 run || fail "as root: status $?"
grep -q "install -y -qq --no-install-recommends build-essential" "$tmp/calls" || fail "as root: $(cat "$tmp/calls")"
grep -q sudo "$tmp/calls" && fail "root used sudo"
grep -q "libsdl2-dev" "$tmp/calls" || fail "run set lacks SDL2"
grep -q "xvfb\|libgtest-dev\|clang-14" "$tmp/calls" && fail "run set holds test tools: $(cat "$tmp/calls")"
# Every library the build requires comes with the run set: the package that
# holds its pkg-config file here is one the script installs.
modules=$(sed -n 's/^pkg_check_modules([A-Z0-9_]* REQUIRED IMPORTED_TARGET \([a-z0-9]*\))$/\1/p' \
  "$(dirname "$script")/../CMakeLists.txt")
[ -n "$modules" ] || fail "no required libraries found in CMakeLists.txt"
for module in $modules; do
  pc_file="$(pkg-config --variable=pcfiledir "$module")/$module.pc"
  package=$(dpkg -S "$pc_file" 2>/dev/null | cut -d: -f1)
  [ -n "$package" ] || fail "no Debian package holds $pc_file ($module)"
  grep -q " $package\( \|$\)" "$tmp/calls" || fail "the run set lacks $package, which holds $module's pkg-config file"
done

grep -qx "Installing 3 Debian packages for building and running vorsel (1234 kB to download, 5678 kB on disk): build-essential.*" "$tmp/out" ||
  fail "as root, the plan is not said: $(cat "$tmp/out")"

run yes 1000 test || fail "with sudo: status $?"
[ "$(grep -c sudo "$tmp/calls")" -eq 3 ] || fail "apt-get not through sudo: $(cat "$tmp/calls")"
grep -q "libsdl2-dev.*xvfb.*libgtest-dev" "$tmp/calls" || fail "test set is not run set plus tools: $(cat "$tmp/calls")"

export APT_FAILS=1
run no 0 run && fail "apt-get failed: status 0"
unset APT_FAILS
grep -q "E: no space left" "$tmp/out" && grep -q "Installing the packages failed" "$tmp/out" ||
  fail "apt-get's failure not shown: $(cat "$tmp/out")"

run no 1000 test && fail "neither root nor sudo: status 0"
[ -e "$tmp/calls" ] && fail "neither root nor sudo, yet: $(cat "$tmp/calls")"
grep -q "missing for building and testing vorsel: build-essential .*xvfb" "$tmp/out" || fail "packages not named: $(cat "$tmp/out")"
grep -q "not root and sudo is not installed" "$tmp/out" || fail "no reason given: $(cat "$tmp/out")"
grep -q "su -c 'apt-get install --no-install-recommends build-essential" "$tmp/out" || fail "no command given"

# sudo there, but not for this user (not in sudoers; no terminal for a
# password): sudo's reason in our words, and what to do instead.
SUDO_REFUSES="alice is not in the sudoers file." run yes 1000 test && fail "sudo refused: status 0"
[ -e "$tmp/calls" ] && fail "sudo refused, yet: $(cat "$tmp/calls")"
grep -qx "sudo would not run apt-get for you (alice is not in the sudoers file.): install them as root, for example with" "$tmp/out" &&
  grep -q "su -c 'apt-get install --no-install-recommends build-essential" "$tmp/out" ||
  fail "sudo refused: $(cat "$tmp/out")"

# --plan says what would be installed and installs nothing.
run no 0 --plan && fail "--plan without a set: status 0"
STUB_UID=0 PATH="$tmp/bin" /bin/sh "$script" --plan test >"$tmp/out" 2>&1 || fail "--plan: status $?"
grep -q "^To install: 3 Debian packages for building and testing vorsel (1234 kB to download" "$tmp/out" ||
  fail "--plan: $(cat "$tmp/out")"
grep -q "install -y" "$tmp/calls" && fail "--plan installed: $(cat "$tmp/calls")"

# Nothing missing: nothing to do, as anyone.
for p in $(sed -n 's/^\(run\|test\)_packages="\(.*\)/\2/p; s/^\([a-z0-9.+-][a-z0-9 .+-]*\)"$/\1/p' "$script"); do
  echo "$p"
done > "$tmp/installed"
run no 1000 test || fail "all installed: status $? $(cat "$tmp/out")"
[ -e "$tmp/calls" ] && fail "all installed, yet: $(cat "$tmp/calls")"

run no 0 everything && fail "an unknown set was accepted"
echo "install-deps: root, sudo, neither, nothing missing; the build's libraries in the run set"
