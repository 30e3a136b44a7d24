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
mkdir -p "$scratch/work" || exit 2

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

doc=usr/share/doc/$package
files="usr/bin/plovard usr/bin/renfold usr/share/man/man1/plovard.1.gz usr/share/man/man1/renfold.1.gz
$doc/copyright $doc/changelog.gz $doc/README.md
usr/share/bash-completion/completions/plovard usr/share/bash-completion/completions/renfold"
contents=$(dpkg-deb --contents "$deb")
echo "$contents"
for f in $files; do
  echo "$contents" | grep -q " \./$f\$" || fail "/$f not in the package"
done
echo "$contents" | grep -q "/$doc/LICENSE\$" && fail "LICENSE in the package beside copyright"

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
root=$scratch/root
dpkg-deb --extract "$deb" "$root" || fail "dpkg-deb --extract"
for page in plovard renfold; do
  gzip -dc "$root/usr/share/man/man1/$page.1.gz" | cmp - "$src/docs/$page.1" ||
    fail "packaged $page.1 differs from docs/$page.1"
  cmp "$root/usr/share/bash-completion/completions/$page" "$src/completion/corvane.bash" ||
    fail "packaged completion of $page differs from completion/corvane.bash"
done
cmp "$root/$doc/copyright" "$src/debian/copyright" || fail "/$doc/copyright is not debian/copyright"
gzip -dc "$root/$doc/changelog.gz" | cmp - "$src/debian/changelog" ||
  fail "/$doc/changelog.gz is not debian/changelog"
cmp "$root/$doc/README.md" "$src/README.md" || fail "/$doc/README.md is not README.md"
# The copyright file's stand-alone License: paragraph (the one that opens a
# paragraph) is LICENSE's permission notice (from LICENSE's fifth line on),
# word for word; the changelog's newest entry is this version's.
tail -n +5 "$src/LICENSE" >"$scratch/notice" || exit 2
awk 'on { sub(/^ /, ""); sub(/^\.$/, ""); print } after_empty && $0 == "License: MIT" { on = 1 }
     { after_empty = $0 == "" }' "$root/$doc/copyright" |
  cmp - "$scratch/notice" || fail "/$doc/copyright does not carry the licence of LICENSE"
head -n 1 "$src/debian/changelog" | grep -q "^$package ($version) " ||
  fail "the newest entry of debian/changelog is not version $version"

bin=$root/usr/bin
out=$("$bin/plovard" -h 2>&1)
status=$?
[ "$status" -eq 1 ] || fail "plovard -h exited $status, not 1"
echo "$out" | grep -qxF 'usage: plovard [-tavsqhH] <issue> <mailbox> [outfile]' ||
  fail "plovard -h gave no usage: $out"
for program in plovard renfold; do
  out=$("$bin/$program" --version) || fail "$program --version failed"
  [ "$out" = "$program (Corvane mail tools) $version" ] || fail "$program --version: $out"
done

cp "$src/examples/sysop.f" "$src/examples/admin.txt" "$scratch/work/" || exit 2
(cd "$scratch/work" && "$bin/renfold" sysop) || fail "renfold sysop"
cmp "$scratch/work/sysop.i" "$src/examples/sysop.i" || fail "renfold wrote another index"
(cd "$scratch/work" && TZ=UTC "$bin/plovard" 1 sysop digest.txt) ||
  fail "plovard 1 sysop digest.txt"
grep -q "^Today's Topics:" "$scratch/work/digest.txt" || fail "no digest written"

rm -rf "$scratch"
echo "package $(basename "$deb") holds what it should, and its programs run"
