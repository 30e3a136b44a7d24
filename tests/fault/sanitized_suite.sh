#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the project again with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs its whole test suite there; any report fails the run.
#   sanitized_suite.sh <source dir> <build dir> <C++ compiler>
set -eu
src=$1
build=$2
cxx=$3
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$src" -B "$build" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCORVANE_SANITIZE=ON -DCORVANE_NESTED_BUILD=ON
cmake --build "$build" -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir "$build" --output-on-failure -j"$jobs"
