#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs clang-tidy with the tree's .clang-tidy over every source file of the
# project that the build compiles, using the build's compile_commands.json.
#   check_tidy.sh SOURCE_DIR BUILD_DIR [PATTERN [CLANG_TIDY_ARG...]]
# PATTERN (for grep) picks the files, every .cc file by default; the
# arguments after it go to clang-tidy. Any finding fails the run
# (.clang-tidy makes warnings errors).
set -u
src=$(cd "$1" && pwd -P) || exit 2
build=$2
pattern=${3:-'\.cc$'}
shift 2
[ $# -gt 0 ] && shift
if ! command -v clang-tidy >/dev/null 2>&1; then
  echo "clang-tidy not installed; skipped"
  exit 77
fi
db=$build/compile_commands.json
if [ ! -f "$db" ]; then
  echo "$db missing: configure with CMAKE_EXPORT_COMPILE_COMMANDS=ON" >&2
  exit 1
fi
# The project's own sources, wherever the build tree lies; no build trees.
files=$(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$db" | sort -u |
        grep "^$src/" | grep -v "^$src/build[^/]*/" | grep -e "$pattern")
if [ -z "$files" ]; then
  echo "no sources of $src in $db" >&2
  exit 1
fi
jobs=$(nproc 2>/dev/null || echo 2)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
echo "$files" | tr '\n' '\0' |
  xargs -0 -n 1 -P "$jobs" clang-tidy -p "$build" --quiet "$@" >"$log" 2>&1
status=$?
# Drop clang-tidy's counts of suppressed warnings from system headers.
grep -v -e '^[0-9][0-9]* warnings\{0,1\} generated\.$' \
        -e '^Suppressed [0-9]* warnings' \
        -e '^Use -header-filter=' \
        -e '^Use -system-headers' "$log"
if [ "$status" -ne 0 ]; then
  echo "clang-tidy found problems (see above)"
  exit 1
fi
echo "$(echo "$files" | wc -l) files clean under .clang-tidy"
