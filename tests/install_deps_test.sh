#!/bin/sh
# scripts/install-deps.sh, with stand-ins for id, dpkg-query, sudo and apt-get
# on a PATH that holds nothing else: who installs what, and the message when
# nobody can.
script=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
mkdir "$tmp/bin"
for tool in grep mktemp cat rm; do ln -s "$(command -v $tool)" "$tmp/bin/$tool"; done
# Every package is missing except those named in $tmp/installed.
cat > "$tmp/bin/dpkg-query" <<'STUB'
#!/bin/sh
for p; do :; done
grep -qx "$p" "$STUBS/installed" 2>/dev/null && echo "install ok installed"
STUB
printf '#!/bin/sh\necho "$STUB_UID"\n' > "$tmp/bin/id"
printf '#!/bin/sh\necho "apt-get $*" >> "$STUBS/calls"\n[ -z "$APT_FAILS" ] || { echo "E: no space left"; exit 100; }\n' > "$tmp/bin/apt-get"
printf '#!/bin/sh\necho "sudo" >> "$STUBS/calls"\n"$@"\n' > "$tmp/sudo"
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

run yes 1000 test || fail "with sudo: status $?"
[ "$(grep -c sudo "$tmp/calls")" -eq 2 ] || fail "apt-get not through sudo: $(cat "$tmp/calls")"
grep -q "libsdl2-dev.*xvfb.*libgtest-dev" "$tmp/calls" || fail "test set is not run set plus tools: $(cat "$tmp/calls")"

export APT_FAILS=1
run no 0 run && fail "apt-get failed: status 0"
unset APT_FAILS
grep -q "E: no space left" "$tmp/out" && grep -q "Installing the packages failed" "$tmp/out" ||
  fail "apt-get's failure not shown: $(cat "$tmp/out")"

run no 1000 test && fail "neither root nor sudo: status 0"
[ -e "$tmp/calls" ] && fail "neither root nor sudo, yet: $(cat "$tmp/calls")"
grep -q "missing: build-essential .*xvfb" "$tmp/out" || fail "packages not named: $(cat "$tmp/out")"
grep -q "not root and sudo is not installed" "$tmp/out" || fail "no reason given: $(cat "$tmp/out")"
grep -q "su -c 'apt-get install --no-install-recommends build-essential" "$tmp/out" || fail "no command given"

# Nothing missing: nothing to do, as anyone.
for p in $(sed -n 's/^\(run\|test\)_packages="\(.*\)/\2/p; s/^\([a-z0-9.+-][a-z0-9 .+-]*\)"$/\1/p' "$script"); do
  echo "$p"
done > "$tmp/installed"
run no 1000 test || fail "all installed: status $? $(cat "$tmp/out")"
[ -e "$tmp/calls" ] && fail "all installed, yet: $(cat "$tmp/calls")"

run no 0 everything && fail "an unknown set was accepted"
echo "install-deps: root, sudo, neither, nothing missing; the build's libraries in the run set"
