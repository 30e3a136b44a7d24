#!/bin/sh
# SPDX-License-Identifier: MIT
# The files of the Debian package under ROOT, unpacked (by the package test)
# or installed (ROOT /, by autopkgtest): each is there and is the source it
# comes from, the copyright file carries LICENSE's notice, the changelog's
# newest entry is VERSION, nothing else of the doc directory is a licence,
# and the programs run.
#   deb_files.sh ROOT SOURCE_DIR VERSION
# Both ways of building the package are checked by it: CPack leaves the
# README as it is, debhelper compresses it.
set -u
root=${1%/}
src=$2
version=$3
package=corvane-mail-tools
doc=$root/usr/share/doc/$package
fail() { echo "FAIL: $*"; exit 1; }
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT

# from FILE SOURCE: FILE, or FILE.gz uncompressed, is SOURCE.
from() {
  if [ -f "$1" ]; then
    cmp "$1" "$2" || fail "$1 is not $2"
  elif [ -f "$1.gz" ]; then
    gzip -dc "$1.gz" | cmp - "$2" || fail "$1.gz is not $2"
  else
    fail "neither $1 nor $1.gz in the package"
  fi
}
for page in plovard renfold; do
  [ -x "$root/usr/bin/$page" ] || fail "no program $root/usr/bin/$page"
  [ -f "$root/usr/share/man/man1/$page.1.gz" ] || fail "no manual page $page.1.gz"
  from "$root/usr/share/man/man1/$page.1" "$src/docs/$page.1"
  from "$root/usr/share/bash-completion/completions/$page" "$src/completion/corvane.bash"
done
from "$doc/copyright" "$src/debian/copyright"
[ -f "$doc/changelog.gz" ] || fail "no $doc/changelog.gz"
from "$doc/changelog" "$src/debian/changelog"
from "$doc/README.md" "$src/README.md"
# Debian keeps all licence text in the copyright file.
[ ! -e "$doc/LICENSE" ] || fail "$doc/LICENSE beside the copyright file"
# The copyright file's stand-alone License: paragraph (the one that opens a
# paragraph) is LICENSE's permission notice (from LICENSE's fifth line on),
# word for word; the changelog's newest entry is this version's.
tail -n +5 "$src/LICENSE" >"$work/notice" || exit 2
awk 'on { sub(/^ /, ""); sub(/^\.$/, ""); print } after_empty && $0 == "License: MIT" { on = 1 }
     { after_empty = $0 == "" }' "$doc/copyright" |
  cmp - "$work/notice" || fail "$doc/copyright does not carry the licence of LICENSE"
gzip -dc "$doc/changelog.gz" | head -n 1 | grep -q "^$package ($version) " ||
  fail "the newest entry of $doc/changelog.gz is not version $version"

bin=$root/usr/bin
out=$("$bin/plovard" -h 2>&1)
status=$?
[ "$status" -eq 1 ] || fail "plovard -h exited $status, not 1"
echo "$out" | grep -qxF 'usage: plovard [-tacvsqhH] <issue> <mailbox> [outfile]' ||
  fail "plovard -h gave no usage: $out"
for program in plovard renfold; do
  out=$("$bin/$program" --version) || fail "$program --version failed"
  [ "$out" = "$program (Corvane mail tools) $version" ] || fail "$program --version: $out"
done
cp "$src/examples/sysop.f" "$src/examples/admin.txt" "$work/" || exit 2
(cd "$work" && "$bin/renfold" sysop) || fail "renfold sysop"
cmp "$work/sysop.i" "$src/examples/sysop.i" || fail "renfold wrote another index"
(cd "$work" && TZ=UTC "$bin/plovard" 1 sysop digest.txt) || fail "plovard 1 sysop digest.txt"
grep -q "^Today's Topics:" "$work/digest.txt" || fail "no digest written"
echo "the package's files under ${root:-/} are the sources', and its programs run"
