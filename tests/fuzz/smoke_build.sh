#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the fuzz targets with clang in a tree of their own, for the smoke
# runs (one test per target, each running run.sh on this tree). When clang or
# its fuzzer runtime is missing it says so in <build dir>/unavailable, which
# makes the runs skip too, and exits 77 (skipped).
#   smoke_build.sh <source dir> <build dir>
set -eu
src=$1
build=$2
mkdir -p "$build"
rm -f "$build/unavailable"
unavailable() {
  echo "$1: fuzz smoke runs skipped" | tee "$build/unavailable" >&2
  exit 77
}
command -v clang++ >/dev/null 2>&1 || unavailable "clang++ not found"
probe="$build/fuzzer-probe"
if ! printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' |
    clang++ -x c++ - -fsanitize=fuzzer,address,undefined -o "$probe" 2>"$probe.log"; then
  cat "$probe.log" >&2
  unavailable "clang's fuzzer runtime is missing (libclang-rt-dev)"
fi
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$src" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCORVANE_FUZZ=ON -DCORVANE_NESTED_BUILD=ON >"$build/configure.log" ||
  { cat "$build/configure.log"; exit 1; }
cmake --build "$build" --target fuzz_targets -j"$jobs"
