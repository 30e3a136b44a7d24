#!/bin/sh
# SPDX-License-Identifier: MIT
# Memory stays bounded whatever the lines: a body line of 256 MiB and index
# records that point into a 512 MiB run of zero bytes (a sparse file) are
# read through the programs' buffers, not held, and the output is whole.
#   bounded_memory.sh <plovard> <renfold>
# shellcheck source-path=SCRIPTDIR source=../lib.sh
. "$(dirname "$0")/../lib.sh"
plovard=$(abs "$1")
renfold=$(abs "$2")
mkdir "$work/run" && cd "$work/run" || exit 1
# 77: what ctest counts as skipped.
[ -x /usr/bin/time ] || { echo "skip: needs /usr/bin/time (Debian package \"time\")"; exit 77; }
limit_kib=16384
mib=1048576

# peak CASE STATUS COMMAND...: the command's exit status and its peak
# resident memory, at most $limit_kib KiB.
peak() {
  case_name=$1 want_status=$2
  shift 2
  /usr/bin/time -f %M -o "$work/rss" "$@" > "$work/out" 2> "$work/err"
  status=$?
  [ "$status" = "$want_status" ] || { fail "$case_name: exit status $status, want $want_status"; cat "$work/err"; }
  rss=$(tail -n 1 "$work/rss")
  [ "$rss" -le "$limit_kib" ] || fail "$case_name: peak RSS $rss KiB, more than $limit_kib KiB"
}

# One message whose body is a single line of 256 MiB, without a line end.
{ separator; printf 'Subject: long\r\n\r\n'; } > line.f
truncate -s $((256 * mib + 20)) line.f
printf 'x' >> line.f && separator >> line.f
index line 4 $((256 * mib + 1 - 4 + 20))
peak "a line of 256 MiB" 0 "$plovard" -q 1 line line.txt
# The body is written whole: the header, 256 MiB of zero bytes and the x,
# then the message's end and the trailer.
[ "$(wc -c < line.txt)" -gt $((256 * mib)) ] || fail "a line of 256 MiB: the digest is short"
cp line.i "$work/line.i"
peak "renfold on a line of 256 MiB" 0 "$renfold" -q line
same "renfold on a line of 256 MiB: the index" "$work/line.i" line.i

# Records that point into a run of zero bytes that goes on to the end of a
# sparse file: each message's header is one line that never ends.
separator > sparse.f
printf 'Subject: a\r\n\r\nbody\r\n' >> sparse.f
separator >> sparse.f
truncate -s $((512 * mib)) sparse.f
index sparse 4 20 $((128 * mib)) 1000 $((300 * mib)) 100000000 100 2147483647
peak "records in a run of zero bytes" 0 "$plovard" 1 sparse sparse.txt
[ "$(grep -a -c '^Subject: <none>' sparse.txt)" = 3 ] || fail "records in a run of zero bytes: messages"
tail -n 1 "$work/err" | grep -q '^warning: 3 of 4 index records' ||
  fail "records in a run of zero bytes: the stale-index warning"
peak "renfold on a run of zero bytes" 0 "$renfold" sparse

finish "memory stays bounded"
