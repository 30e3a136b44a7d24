#!/bin/sh
# SPDX-License-Identifier: MIT
# The index renfold writes for the sample mailbox must be the one shipped with
# it, and plovard must make the same digest from either.
#
# usage: renfold_sample.sh <renfold binary> <plovard binary> <examples directory>
# shellcheck source-path=SCRIPTDIR source=../lib.sh
. "$(dirname "$0")/../lib.sh"
renfold=$(abs "$1")
plovard=$(abs "$2")
examples=$(abs "$3")

cp "$examples/sysop.f" "$work/sysop.f" || exit 1
"$renfold" "$work/sysop" > /dev/null 2> "$work/renfold.err"
status=$?
[ "$status" = 0 ] || { fail "renfold: exit status $status"; cat "$work/renfold.err"; }
same "index of the sample mailbox" "$examples/sysop.i" "$work/sysop.i"

for source in shipped rebuilt; do
  if [ "$source" = shipped ]; then mailbox=$examples/sysop; else mailbox=$work/sysop; fi
  "$plovard" -a "$examples/admin.txt" -v 7 3 "$mailbox" "$work/$source.txt" 2> "$work/plovard.err"
  status=$?
  [ "$status" = 0 ] || { fail "plovard on the $source index: exit status $status"; cat "$work/plovard.err"; }
  mask "$work/$source.txt" > "$work/$source.masked"
done
same "digest from the rebuilt index" "$work/shipped.masked" "$work/rebuilt.masked"

finish "the rebuilt index serves plovard as the shipped one does"
