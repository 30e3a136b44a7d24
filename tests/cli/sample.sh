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

# The sample's index is what renfold writes for it, so it matches and no
# warning follows the status lines above. The board compacts the mailbox:
# the second message and its closing separator go, the old index stays.
# Only the first record still matches; the digest goes out, and a warning
# after it.
{ head -c 524 "$examples/sysop.f"; tail -c +1069 "$examples/sysop.f"; } > sysop.f
warning='warning: 3 of 4 index records do not match mailbox file sysop.f; rebuild the index with renfold\n'
{ run_err DEFAULT 126 7 sysop sysop.txt; printf "$warning"; } > "$work/want.err"
check "compacted mailbox to a file" 0 - "$work/want.err" -- \
  "$plovard" -v 126 -a "$examples/admin.txt" 7 sysop sysop.txt
[ "$(grep -c '^From: Anonymous' sysop.txt)" = 2 ] || fail "compacted mailbox: want the two records past its end as placeholders"
cp sysop.txt "$work/compacted.digest"
{ transport DEFAULT 126 7; mask "$work/compacted.digest"; } > "$work/want.out"
{ run_err DEFAULT 126 7 sysop; printf "$warning"; } > "$work/want.err"
check "compacted mailbox to standard output" 0 "$work/want.out" "$work/want.err" -- \
  "$plovard" -v 126 -a "$examples/admin.txt" 7 sysop
# A run that fails says only why.
if posix_only "/dev/full"; then
  { run_err DEFAULT 126 7 sysop; printf 'error writing output: No space left on device\n'; } \
    > "$work/want.err"
  check "compacted mailbox into a full device" 1 - "$work/want.err" -- \
    sh -c 'exec "$@" > /dev/full' sh "$plovard" -v 126 -a "$examples/admin.txt" 7 sysop
fi

finish
