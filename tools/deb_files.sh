#!/bin/sh
# SPDX-License-Identifier: MIT
# The files of the Debian package installed under ROOT (/, by autopkgtest):
# each is there, in the form debhelper gives it, and is the source it comes
# from; the copyright file carries LICENSE's notice, the changelog's newest
# entry is VERSION (the package's, 1.65-1), nothing else of the doc directory is a licence, the
# examples are the sample mailbox as it is, and the programs run.
#   deb_files.sh ROOT SOURCE_DIR VERSION
set -u
root=${1%/}
src=$2
version=$3
package=corvane-mail-tools
doc=$root/usr/share/doc/$package
fail() { echo "FAIL: $*"; exit 1; }
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT

# same FILE SOURCE: FILE is SOURCE as it is.
same() {
  [ -f "$1" ] || fail "no $1 in the package"
  cmp "$1" "$2" || fail "$1 is not $2"
}
# gzipped FILE SOURCE: FILE.gz, uncompressed, is SOURCE, and FILE is not
# there beside it.
gzipped() {
  [ -f "$1.gz" ] || fail "no $1.gz in the package"
  [ ! -e "$1" ] || fail "$1 beside $1.gz"
  gzip -dc "$1.gz" | cmp - "$2" || fail "$1.gz is not $2"
}
for program in plovard renfold; do
  [ -x "$root/usr/bin/$program" ] || fail "no program $root/usr/bin/$program"
  gzipped "$root/usr/share/man/man1/$program.1" "$src/docs/$program.1"
  same "$root/usr/share/bash-completion/completions/$program" "$src/completion/corvane.bash"
done
same "$doc/copyright" "$src/debian/copyright"
# The changelog is the package's alone (upstream keeps none):
# changelog.Debian.
gzipped "$doc/changelog.Debian" "$src/debian/changelog"
gzipped "$doc/README.md" "$src/README.md"
# The examples are read as they are (the README runs the sample from
# there): uncompressed, and the sample's files alone.
for file in sysop.f sysop.i admin.txt; do
  same "$doc/examples/$file" "$src/examples/$file"
done
[ "$(ls "$doc/examples")" = "$(ls "$src/examples")" ] ||
  fail "$doc/examples holds $(ls "$doc/examples" | tr '\n' ' '), not the sample's files"
# Debian keeps all licence text in the copyright file.
[ ! -e "$doc/LICENSE" ] || fail "$doc/LICENSE beside the copyright file"
# The copyright file's stand-alone License: paragraph (the one that opens a
# paragraph) is LICENSE's permission notice (from LICENSE's fifth line on),
# word for word; the changelog's newest entry is this version's.
tail -n +5 "$src/LICENSE" >"$work/notice" || exit 2
awk 'on { sub(/^ /, ""); sub(/^\.$/, ""); print } after_empty && $0 == "License: Expat" { on = 1 }
     { after_empty = $0 == "" }' "$doc/copyright" |
  cmp - "$work/notice" || fail "$doc/copyright does not carry the licence of LICENSE"
gzip -dc "$doc/changelog.Debian.gz" | head -n 1 | grep -q "^$package ($version) " ||
  fail "the newest entry of $doc/changelog.Debian.gz is not version $version"

bin=$root/usr/bin
out=$("$bin/plovard" -h 2>&1)
status=$?
[ "$status" -eq 1 ] || fail "plovard -h exited $status, not 1"
echo "$out" | grep -qxF 'usage: plovard [-tacvlsqmhH] <issue> <mailbox> [outfile]' ||
  fail "plovard -h gave no usage: $out"
# The programs tell the upstream version, without the Debian revision.
for program in plovard renfold; do
  out=$("$bin/$program" --version) || fail "$program --version failed"
  [ "$out" = "$program (Corvane mail tools) ${version%-*}" ] || fail "$program --version: $out"
done
cp "$src/examples/sysop.f" "$src/examples/admin.txt" "$work/" || exit 2
(cd "$work" && "$bin/renfold" sysop) || fail "renfold sysop"
cmp "$work/sysop.i" "$src/examples/sysop.i" || fail "renfold wrote another index"
(cd "$work" && TZ=UTC "$bin/plovard" 1 sysop digest.txt) || fail "plovard 1 sysop digest.txt"
grep -q "^Today's Topics:" "$work/digest.txt" || fail "no digest written"
echo "the package's files under ${root:-/} are the sources', and its programs run"
