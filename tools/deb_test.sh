#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the Debian package from a scratch build tree and looks inside it:
# its control fields (those of debian/control), its files, which unpacked in
# the scratch directory are the sources' and run from there. It never
# installs the package: running the tests changes nothing on the system
# (installing is autopkgtest's part, on the source package's build). Where
# lintian is installed, the package must draw no error and no warning from
# it.
#   deb_test.sh SOURCE_DIR SCRATCH_DIR
# Skipped (exit 77) on a machine without dpkg-deb and cpack.
set -u
src=$(cd "$1" && pwd -P) || exit 2
scratch=$2
package=corvane-mail-tools

skip() { echo "$*; skipped"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }

for tool in dpkg-deb cmake cpack; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool not installed"
done

rm -rf "$scratch"
mkdir -p "$scratch" || exit 2

# The package is built in a tree of its own without tests, as a packager
# would build it: nothing of the test build may leak into it.
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$src" -B "$scratch/build" -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Release \
  >"$scratch/configure.log" 2>&1 || { cat "$scratch/configure.log"; fail "configure"; }
cmake --build "$scratch/build" -j"$jobs" >"$scratch/build.log" 2>&1 ||
  { cat "$scratch/build.log"; fail "build"; }
(cd "$scratch/build" && cpack -G DEB) >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; fail "cpack -G DEB"; }
version=$(sed -n 's/^project([^)]* VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
deb=$(ls "$scratch"/build/${package}_"${version}"_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { ls "$scratch/build"; fail "no ${package}_${version}_*.deb"; }

# dpkg and apt show the control fields to the user; they are the source
# package's.
dpkg-deb --info "$deb"
for field in Package Version Architecture Maintainer Section Priority Description; do
  dpkg-deb --field "$deb" "$field" | grep -q . || fail "control field $field is empty"
done
[ "$(dpkg-deb --field "$deb" Package)" = "$package" ] || fail "wrong package name"
[ "$(dpkg-deb --field "$deb" Version)" = "$version" ] || fail "version is not $version"
# control_field FIELD: FIELD of debian/control with its continuation lines.
control_field() {
  awk -v field="$1: " 'index($0, field) == 1 { print substr($0, length(field) + 1); on = 1; next }
    on && /^ / { print; next }
    { on = 0 }' "$src/debian/control"
}
for field in Maintainer Section Priority Description; do
  [ "$(dpkg-deb --field "$deb" "$field")" = "$(control_field "$field")" ] ||
    fail "control field $field is not debian/control's: $(dpkg-deb --field "$deb" "$field")"
done

# Every file belongs to root, as dpkg installs it.
contents=$(dpkg-deb --contents "$deb")
echo "$contents"
echo "$contents" | grep -v ' root/root ' && fail "files not owned by root/root"

if command -v lintian >/dev/null 2>&1; then
  # Informational and pedantic tags are shown, and pass.
  report=$(lintian --fail-on none --display-info --pedantic "$deb") || fail "lintian did not run"
  echo "lintian:"
  echo "$report"
  echo "$report" | grep -q '^[EW]: ' && fail "lintian reports errors or warnings"
else
  echo "lintian not installed; the package is not linted"
fi

# Unpacked, the files are the sources' and the programs run.
dpkg-deb --extract "$deb" "$scratch/root" || fail "dpkg-deb --extract"
sh "$src/tools/deb_files.sh" "$scratch/root" "$src" "$version" || exit 1

rm -rf "$scratch"
echo "package $(basename "$deb") holds what it should, and its programs run"
