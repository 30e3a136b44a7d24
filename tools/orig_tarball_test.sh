#!/bin/sh
# SPDX-License-Identifier: MIT
# The upstream tarball (tools/orig_tarball.sh) of the source tree's commit:
# made twice, once in the tree and once in a fresh clone of that commit with
# another umask, zone and working directory, it is the same bytes; it holds
# the commit's files and nothing else, debian/ left out, under one top
# directory, with the commit's time, owner 0/0 and plain modes on every
# entry and no name or time in its gzip header; and it is the one the source
# package looks for, of the upstream version of debian/changelog's newest
# entry.
#   orig_tarball_test.sh SOURCE_DIR SCRATCH_DIR
# Skipped (exit 77) where git is missing or the source tree is not a git
# checkout (an unpacked tarball has no history to make one from).
set -u
src=$(cd "$1" && pwd -P) || exit 2
scratch=$2
package=corvane-mail-tools

skip() { echo "$*; skipped"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }

command -v git >/dev/null 2>&1 || skip "git not installed"
commit=$(git -C "$src" rev-parse --verify --quiet 'HEAD^{commit}') ||
  skip "$src is no git checkout"
rm -rf "$scratch"
mkdir -p "$scratch/here" "$scratch/there" || exit 2
scratch=$(cd "$scratch" && pwd -P) || exit 2

first=$(sh "$src/tools/orig_tarball.sh" "$scratch/here") || fail "orig_tarball.sh in $src"
git clone --quiet --shared --no-checkout "$src" "$scratch/clone" &&
  git -C "$scratch/clone" checkout --quiet --detach "$commit" || fail "clone of $commit"
second=$(cd / && umask 077 && TZ=Pacific/Kiritimati LC_ALL=C \
  sh "$scratch/clone/tools/orig_tarball.sh" "$scratch/there") || fail "orig_tarball.sh in a clone"
cmp "$first" "$second" || fail "two tarballs of commit $commit differ"

version=$(sed -n 's/^project([^)]* VERSION \([0-9.]*\).*/\1/p' "$scratch/clone/CMakeLists.txt")
[ "$first" = "$scratch/here/${package}_$version.orig.tar.gz" ] || fail "named $first"
newest=$(head -n 1 "$scratch/clone/debian/changelog")
case $newest in
  "$package ($version-"[0-9]*") "*) ;;
  *) fail "debian/changelog's newest entry is not of upstream version $version: $newest" ;;
esac

# gzip's header: flags 0 (no name) and a time of 0.
[ "$(od -An -tx1 -N8 "$first" | tr -d ' \n')" = 1f8b080000000000 ] ||
  fail "the gzip header carries a name or a time: $(od -An -tx1 -N8 "$first")"

# Every entry: owner 0/0, the modes 0644 and 0755 and the commit's time,
# under the one top directory.
stamp=$(TZ=UTC date -d "@$(git -C "$src" log -1 --format=%ct "$commit")" '+%Y-%m-%d %H:%M:%S')
top=$package-$version/
TZ=UTC tar -tvzf "$first" --numeric-owner --full-time >"$scratch/listing" || fail "tar -t"
awk -v stamp="$stamp" -v top="$top" '
  $1 !~ /^(-rw-r--r--|-rwxr-xr-x|drwxr-xr-x)$/ { print "mode " $1 ": " $0; bad = 1 }
  $2 != "0/0" { print "owner " $2 ": " $0; bad = 1 }
  $4 " " $5 != stamp { print "time " $4 " " $5 ": " $0; bad = 1 }
  index($6, top) != 1 { print "outside " top ": " $0; bad = 1 }
  END { exit bad }' "$scratch/listing" || fail "entries above are not as made from commit $commit"

# The files are the commit's, debian/ left out, and their bytes are the
# commit's (the mailbox's CR LF and 0x01 bytes among them).
tar -tzf "$first" | sed -n "s|^$top||p" | grep -v '/$' | grep . >"$scratch/names" || fail "tar -t"
git -C "$src" ls-tree -r --name-only "$commit" | grep -v '^debian/' >"$scratch/expected"
diff "$scratch/expected" "$scratch/names" || fail "the tarball's files are not commit $commit's"
mkdir "$scratch/unpacked" && tar -xzf "$first" -C "$scratch/unpacked" || fail "tar -x"
for file in examples/sysop.f examples/sysop.i CMakeLists.txt; do
  git -C "$src" show "$commit:$file" | cmp - "$scratch/unpacked/$top$file" ||
    fail "$file in the tarball is not commit $commit's"
done

rm -rf "$scratch"
echo "$(basename "$first") of commit $commit is made the same every time"
