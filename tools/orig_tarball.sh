#!/bin/sh
# SPDX-License-Identifier: MIT
# Makes the upstream tarball of a commit (HEAD unless one is named),
# corvane-mail-tools_VERSION.orig.tar.gz with VERSION that of project() in
# CMakeLists.txt, in DIR (the directory above the tree unless one is named,
# where dpkg-buildpackage looks for it), and prints its name.
#   orig_tarball.sh [DIR [COMMIT]]
# The same commit gives the same bytes, wherever and whenever it is made:
# git archive takes the commit's files alone (no build trees, no local
# changes, no line ends converted), in the sorted order of git's trees, each
# stamped with the commit's time, owned by 0/0, with the modes 0644 and 0755
# whatever the umask; gzip -n writes no name and no time of its own.
# debian/ stays out of it: a "3.0 (quilt)" source package lays its debian/
# over the upstream source.
set -eu
dir=${1:-}
commit=${2:-HEAD}
here=$(pwd -P)
cd "$(dirname "$0")/.."
case $dir in
  '') dir=.. ;;
  /*) ;;
  *) dir=$here/$dir ;;
esac
package=corvane-mail-tools

git rev-parse --verify --quiet "$commit^{commit}" >/dev/null ||
  { echo "orig_tarball.sh: $commit is no commit of $(pwd -P)" >&2; exit 1; }
version=$(git show "$commit:CMakeLists.txt" | sed -n 's/^project([^)]* VERSION \([0-9.]*\).*/\1/p')
[ -n "$version" ] || { echo "orig_tarball.sh: no version in CMakeLists.txt of $commit" >&2; exit 1; }
tarball=$dir/${package}_$version.orig.tar.gz

# Written beside the tarball and renamed over it only when whole, so that a
# failed run leaves an older tarball as it was.
part=$(mktemp "$dir/.${package}_$version.orig.XXXXXX")
trap 'rm -f "$part"' EXIT
unset GZIP
git -c core.autocrlf=false -c tar.umask=0022 -c tar.tar.gz.command='gzip -9n' \
  archive --format=tar.gz --output="$part" --prefix="$package-$version/" "$commit" -- . \
  ':(exclude)debian'
chmod 0644 "$part"
mv -f "$part" "$tarball"
trap - EXIT
echo "$tarball"
