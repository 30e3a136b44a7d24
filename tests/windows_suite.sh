#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the Windows programs and their tests with mingw-w64 in a tree of
# their own and runs that tree's suite under wine. Skipped (77) without the
# cross compiler or wine.
#   windows_suite.sh <source dir> <build dir>
set -eu
src=$1
build=$2
for tool in x86_64-w64-mingw32-g++-posix wine; do
  if ! command -v "$tool" > /dev/null 2>&1; then
    echo "$tool not installed; the Windows suite is skipped"
    exit 77
  fi
done
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$src" -B "$build" --preset windows
cmake --build "$build" -j"$jobs"
# The tests wait on wine more than on the processors.
ctest --test-dir "$build" --output-on-failure -j"$jobs"
