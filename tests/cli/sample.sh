#!/bin/sh
# SPDX-License-Identifier: MIT
# The complete digest of the sample mailbox, to a file and to standard
# output, against the expected digest kept with the test data. With
# UPDATE_GOLDEN=1 the expected digest is rewritten from this run instead.
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "$0")/lib.sh"

golden=$data/sysop.digest
cp "$examples/sysop.f" "$examples/sysop.i" .

run_err DEFAULT 126 7 sysop sysop.txt > "$work/want.err"
check "sample to a file" 0 - "$work/want.err" -- \
  "$plovard" -v 126 -a "$examples/admin.txt" 7 sysop sysop.txt
if [ "${UPDATE_GOLDEN:-}" = 1 ]; then
  mask sysop.txt > "$golden" && echo "rewrote $golden"
fi
check_file "sample to a file" "$golden" sysop.txt

{ transport DEFAULT 126 7; cat "$golden"; } > "$work/want.out"
run_err DEFAULT 126 7 sysop > "$work/want.err"
check "sample to standard output" 0 "$work/want.out" "$work/want.err" -- \
  "$plovard" -v 126 -a "$examples/admin.txt" 7 sysop

finish
