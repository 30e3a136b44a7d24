#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs the fuzz targets, one after another, each for the given time.
#
#   tests/fuzz/run.sh <fuzz build dir> [seconds per target] [target ...]
#
# The build dir is one configured with clang and -DCORVANE_FUZZ=ON and built
# with --target fuzz_targets. Each target starts from its seed corpus; new
# inputs go to <build dir>/tests/fuzz/work/<target>/corpus, so the seeds in
# the source tree stay as they are. Findings land in
# <build dir>/tests/fuzz/work/<target>/ as crash-*, leak-*, timeout-* files.
# Extra libFuzzer flags may be given in FUZZ_FLAGS (e.g. "-jobs=2 -workers=2").
# Exit status: 0 when no target found anything; 77 (skipped) when the tree
# says the fuzzer is unavailable here (see smoke_build.sh).
set -u
if [ $# -lt 1 ]; then
  echo "usage: $0 <fuzz build dir> [seconds per target] [target ...]" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
seconds=${2:-60}
[ $# -ge 2 ] && shift 2 || shift $#
targets=${*:-line_reader message topics plovard mime separator_scan}
if [ -f "$build/unavailable" ]; then
  cat "$build/unavailable" >&2
  exit 77
fi

failed=0
for t in $targets; do
  bin="$build/tests/fuzz/fuzz_$t"
  if [ ! -x "$bin" ]; then
    echo "missing $bin (build the fuzz_targets target)" >&2
    failed=1
    continue
  fi
  work="$build/tests/fuzz/work/$t"
  mkdir -p "$work/corpus"
  echo "== fuzz_$t for ${seconds}s" >&2
  # shellcheck disable=SC2086
  (cd "$work" && "$bin" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
      -max_len=65536 -print_final_stats=1 -dict="$here/dictionary" ${FUZZ_FLAGS:-} \
      corpus "$here/corpus/$t") >"$work/log" 2>&1
  status=$?
  grep -E '^stat::number_of_executed_units|^stat::average_exec_per_sec|^#[0-9]+ *DONE' "$work/log" >&2
  if [ $status -ne 0 ]; then
    echo "fuzz_$t FAILED (status $status); see $work/log" >&2
    tail -40 "$work/log" >&2
    failed=1
  fi
done
exit $failed
