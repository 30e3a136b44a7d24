#!/bin/sh
# SPDX-License-Identifier: MIT
# clang-tidy, with the tree's .clang-tidy, over the sources that only the
# Windows build compiles; the Linux build's check sees all the others.
# clang reads them for the mingw-w64 target, with the cross compiler's C++
# and Windows headers but its own compiler headers.
#   windows_tidy.sh SOURCE_DIR BUILD_DIR CXX
set -u
src=$(cd "$1" && pwd -P) || exit 2
build=$2
cxx=$3
if ! command -v clang-tidy >/dev/null 2>&1; then
  echo "clang-tidy not installed; skipped"
  exit 77
fi
target=$("$cxx" -dumpmachine) || exit 2
set --
for dir in $(echo | "$cxx" -E -x c++ - -v 2>&1 |
  sed -n '/#include <...> search starts here:/,/End of search list/p' | sed -n 's/^ \(.*\)/\1/p'); do
  # GCC's own headers (intrinsics) are for GCC only.
  [ -f "$dir/stddef.h" ] && [ -f "$dir/x86intrin.h" ] && continue
  set -- "$@" "--extra-arg=-isystem$dir"
done
files=$(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$build/compile_commands.json" | sort -u |
  grep "^$src/" | grep -v "^$src/build[^/]*/" | grep '_windows\.cc$')
[ -n "$files" ] || { echo "no Windows-only sources in $build/compile_commands.json" >&2; exit 1; }
log=$build/windows_tidy.log
# shellcheck disable=SC2086  # one word per file
clang-tidy -p "$build" --quiet "--extra-arg=--target=$target" --extra-arg=-nostdinc++ "$@" \
  $files > "$log" 2>&1
status=$?
grep -v -e '^[0-9][0-9]* warnings\{0,1\} generated\.$' -e '^Suppressed [0-9]* warnings' \
  -e '^Use -header-filter=' -e '^Use -system-headers' "$log"
if [ "$status" -ne 0 ]; then
  echo "clang-tidy found problems (see above)"
  exit 1
fi
echo "$(echo "$files" | wc -l) Windows-only file(s) clean under .clang-tidy"
