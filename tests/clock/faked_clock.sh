#!/bin/sh
# SPDX-License-Identifier: MIT
# faked_clock.sh INSTANT COMMAND [ARG...]: runs COMMAND, and every process it
# starts, with a clock that runs from INSTANT (a date(1) -d text, e.g.
# '2031-06-15 12:00:00 UTC') on, by preloading libfaketime. The clock is moved
# by a relative offset, so that every process agrees on the instant whatever
# its TZ (an absolute start is read in each process's own zone). Exits with
# COMMAND's status; 77 (skip) without libfaketime.
#
# libfaketime gives the first preloaded process a shared-memory segment and a
# semaphore named after its process id, which its descendants then share; a
# process killed by a signal leaves them behind, and a later first process
# with the same id fails at its start. So the command runs as our child, whose
# pair we remove after it, and the pairs of dead processes go before and
# after it. The command gets a temporary directory of its own (TMPDIR), since
# it runs beside the same tests under the real clock, some of which name
# their scratch files after the test.
set -u
instant=$1
shift
lib=
for candidate in /usr/lib/*/faketime/libfaketime.so.1 /usr/lib/faketime/libfaketime.so.1; do
  [ -e "$candidate" ] && lib=$candidate && break
done
if [ -z "$lib" ]; then
  echo "libfaketime not installed; the run with a faked clock is skipped"
  exit 77
fi
target=$(date -u -d "$instant" +%s) || exit 1
offset=$((target - $(date -u +%s)))

remove_pair() { rm -f "/dev/shm/faketime_shm_$1" "/dev/shm/sem.faketime_sem_$1"; }
remove_dead_pairs() {
  for segment in /dev/shm/faketime_shm_* /dev/shm/sem.faketime_sem_*; do
    [ -e "$segment" ] || continue
    pid=${segment##*_}
    kill -0 "$pid" 2> /dev/null || remove_pair "$pid"
  done
}
remove_dead_pairs
TMPDIR=$(mktemp -d) || exit 1
export TMPDIR

LD_PRELOAD=$lib${LD_PRELOAD:+:$LD_PRELOAD} FAKETIME=+${offset}s FAKETIME_DONT_FAKE_MONOTONIC=1 \
  "$@" &
child=$!
# A signal to us ends the command too, and its pair goes with it.
trap 'kill "$child" 2> /dev/null' HUP INT TERM
wait "$child"
status=$?
remove_pair "$child"
remove_dead_pairs
rm -rf "$TMPDIR"
exit "$status"
