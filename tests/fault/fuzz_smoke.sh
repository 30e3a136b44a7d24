#!/bin/sh
# Builds the fuzz targets with clang in a tree of their own and runs each for
# a short time from its seed corpus. Exit status 77 (skipped) when clang or
# its fuzzer runtime is missing.
#   fuzz_smoke.sh <source dir> <build dir> <seconds per target>
set -eu
src=$1
build=$2
seconds=$3
mkdir -p "$build"
if ! command -v clang++ >/dev/null 2>&1; then
  echo "clang++ not found: fuzz smoke test skipped" >&2
  exit 77
fi
probe="$build/fuzzer-probe"
if ! printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' |
    clang++ -x c++ - -fsanitize=fuzzer,address,undefined -o "$probe" 2>"$probe.log"; then
  cat "$probe.log" >&2
  echo "clang's fuzzer runtime is missing (libclang-rt-14-dev): fuzz smoke test skipped" >&2
  exit 77
fi
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$src" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCORVANE_FUZZ=ON -DCORVANE_NESTED_BUILD=ON
cmake --build "$build" --target fuzz_targets -j"$jobs"
sh "$src/tests/fuzz/run.sh" "$build" "$seconds"
