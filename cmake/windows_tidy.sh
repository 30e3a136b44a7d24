#!/bin/sh
# SPDX-License-Identifier: MIT
# clang-tidy, with the tree's .clang-tidy, over the sources that only the
# Windows build compiles; the Linux build's check sees all the others.
# clang reads them for the mingw-w64 target, with the cross compiler's C++
# and Windows headers but its own compiler headers.
#   windows_tidy.sh SOURCE_DIR BUILD_DIR CXX
set -u
src=$1
build=$2
cxx=$3
target=$("$cxx" -dumpmachine) || exit 2
set --
for dir in $(echo | "$cxx" -E -x c++ - -v 2>&1 |
  sed -n '/#include <...> search starts here:/,/End of search list/p' | sed -n 's/^ \(.*\)/\1/p'); do
  # GCC's own headers (intrinsics) are for GCC only.
  [ -f "$dir/stddef.h" ] && [ -f "$dir/x86intrin.h" ] && continue
  set -- "$@" "--extra-arg=-isystem$dir"
done
exec sh "$src/tools/check_tidy.sh" "$src" "$build" '_windows\.cc$' \
  "--extra-arg=--target=$target" --extra-arg=-nostdinc++ "$@"
