#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the Debian package from a scratch build tree, installs it with dpkg,
# runs both programs from /usr/bin, removes it again and checks that nothing
# it installed is left behind. Where lintian is installed, the package must
# draw no error and no warning from it.
#   deb_test.sh SOURCE_DIR SCRATCH_DIR
# Skipped (exit 77) unless run as root on a machine with dpkg and cpack.
set -u
src=$(cd "$1" && pwd -P) || exit 2
scratch=$2
package=corvane-mail-tools

skip() { echo "$*; skipped"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }

[ "$(id -u)" -eq 0 ] || skip "not root"
for tool in dpkg dpkg-deb cmake cpack; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool not installed"
done
# Never touch an installation that someone made by hand.
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed'; then
  skip "$package is already installed"
fi

rm -rf "$scratch"
mkdir -p "$scratch/work" || exit 2
installed=no
cleanup() {
  if [ "$installed" = yes ]; then dpkg --purge "$package" >/dev/null 2>&1; fi
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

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

# dpkg and apt show the control fields to the user, and a file missing from
# the package is found only once someone installs it.
dpkg-deb --info "$deb"
for field in Package Version Architecture Maintainer Section Description; do
  dpkg-deb --field "$deb" "$field" | grep -q . || fail "control field $field is empty"
done
[ "$(dpkg-deb --field "$deb" Package)" = "$package" ] || fail "wrong package name"
[ "$(dpkg-deb --field "$deb" Version)" = "$version" ] || fail "version is not $version"
doc=/usr/share/doc/$package
files="/usr/bin/plovard /usr/bin/renfold /usr/share/man/man1/plovard.1.gz /usr/share/man/man1/renfold.1.gz
$doc/copyright $doc/changelog.gz $doc/README.md
/usr/share/bash-completion/completions/plovard /usr/share/bash-completion/completions/renfold"
contents=$(dpkg-deb --contents "$deb")
echo "$contents"
for f in $files; do
  echo "$contents" | grep -q " \.$f\$" || fail "$f not in the package"
done

if command -v lintian >/dev/null 2>&1; then
  # Informational and pedantic tags are shown, and pass.
  report=$(lintian --fail-on none --display-info --pedantic "$deb") || fail "lintian did not run"
  echo "lintian:"
  echo "$report"
  echo "$report" | grep -q '^[EW]: ' && fail "lintian reports errors or warnings"
else
  echo "lintian not installed; the package is not linted"
fi

# Installed, the files are where the package said, and the programs run from
# the PATH as a user's shell finds them.
dpkg -i "$deb" || fail "dpkg -i"
installed=yes
for f in $files; do [ -f "$f" ] || fail "$f not installed"; done
for page in plovard renfold; do
  gzip -dc "/usr/share/man/man1/$page.1.gz" | cmp - "$src/docs/$page.1" ||
    fail "installed $page.1 differs from docs/$page.1"
done
for program in plovard renfold; do
  cmp "/usr/share/bash-completion/completions/$program" "$src/completion/corvane.bash" ||
    fail "installed completion of $program differs from completion/corvane.bash"
done
# The copyright file's License: paragraph is LICENSE's permission notice
# (from LICENSE's fifth line on), word for word; the changelog's newest entry
# is this version's.
tail -n +5 "$src/LICENSE" >"$scratch/notice" || exit 2
sed -n '/^License: MIT$/,$p' "$doc/copyright" | sed '1d; s/^ //; s/^\.$//' |
  cmp - "$scratch/notice" || fail "$doc/copyright does not carry the licence of LICENSE"
gzip -dc "$doc/changelog.gz" | head -n 1 | grep -q "^$package ($version) " ||
  fail "the newest entry of $doc/changelog.gz is not version $version"

out=$(PATH=/usr/bin:/bin plovard -h 2>&1)
status=$?
[ "$status" -eq 1 ] || fail "plovard -h exited $status, not 1"
echo "$out" | grep -qxF 'usage: plovard [-tacvsqhH] <issue> <mailbox> [outfile]' ||
  fail "plovard -h gave no usage: $out"
for program in plovard renfold; do
  out=$(PATH=/usr/bin:/bin "$program" --version) || fail "$program --version failed"
  [ "$out" = "$program (Corvane mail tools) $version" ] || fail "$program --version: $out"
done

cp "$src/examples/sysop.f" "$src/examples/admin.txt" "$scratch/work/" || exit 2
(cd "$scratch/work" && PATH=/usr/bin:/bin renfold sysop) || fail "renfold sysop"
cmp "$scratch/work/sysop.i" "$src/examples/sysop.i" || fail "renfold wrote another index"
(cd "$scratch/work" && TZ=UTC PATH=/usr/bin:/bin plovard 1 sysop digest.txt) ||
  fail "plovard 1 sysop digest.txt"
grep -q "^Today's Topics:" "$scratch/work/digest.txt" || fail "no digest written"
if command -v man >/dev/null 2>&1; then
  [ "$(man -w plovard)" = /usr/share/man/man1/plovard.1.gz ] || fail "man -w plovard"
fi

# A purge must leave nothing behind, or the next install would meet it.
dpkg --purge "$package" || fail "dpkg --purge"
installed=no
for f in $files; do [ ! -e "$f" ] || fail "$f left behind"; done
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'installed'; then
  fail "dpkg still knows $package"
fi
rm -rf "$scratch"
echo "package $(basename "$deb") installed, ran and was removed cleanly"
