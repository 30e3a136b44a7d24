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
mkdir "$work/run" && cd "$work/run" || exit 1

cp "$examples/sysop.f" sysop.f || exit 1
run "index of the sample mailbox" 0 '' "${renfold_banner}reindexing sysop\\n" \
  -f sysop.i "@$examples/sysop.i" -- "$renfold" sysop

run "digest from the shipped index" 0 '' "$(status_lines DEFAULT 7 3 "$examples/sysop" shipped.txt)" -- \
  "$plovard" -a "$examples/admin.txt" -v 7 3 "$examples/sysop" shipped.txt
mask shipped.txt > shipped.masked
run "digest from the rebuilt index" 0 '' "$(status_lines DEFAULT 7 3 sysop rebuilt.txt)" \
  -f rebuilt.txt @shipped.masked -- "$plovard" -a "$examples/admin.txt" -v 7 3 sysop rebuilt.txt

finish "the rebuilt index serves plovard as the shipped one does"
