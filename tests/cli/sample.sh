#!/bin/sh
# SPDX-License-Identifier: MIT
# The complete digest of the sample mailbox, to a file and to standard
# output, against the expected digest kept with the test data. With
# UPDATE_GOLDEN=1 the expected digest is rewritten from this run instead.
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "$0")/lib.sh"

golden=$data/sysop.digest
admin=$examples/admin.txt
cp "$examples/sysop.f" "$examples/sysop.i" .

run "sample to a file" 0 '' "$(status_lines DEFAULT 126 7 sysop sysop.txt)" \
  -f sysop.txt "@$golden" -- "$plovard" -v 126 -a "$admin" 7 sysop sysop.txt
{ transport DEFAULT 126 7; cat "$golden"; } > "$work/want.out"
run "sample to standard output" 0 "@$work/want.out" "$(status_lines DEFAULT 126 7 sysop)" -- \
  "$plovard" -v 126 -a "$admin" 7 sysop

# The sample's index is what renfold writes for it, so it matches and no
# warning follows the status lines above. The board compacts the mailbox:
# the second message and its closing separator go, the old index stays.
# Only the first record still matches; the digest goes out, and warnings
# after it: of the records that do not match, and of the two messages after
# the first that no record covers now.
{ head -c 524 "$examples/sysop.f"; tail -c +1069 "$examples/sysop.f"; } > sysop.f
warning=$(mismatch_warning 3 4 sysop.f)$(unindexed_warning 2 sysop.f)
run "compacted mailbox to a file" 0 '' "$(status_lines DEFAULT 126 7 sysop sysop.txt)$warning" -- \
  "$plovard" -v 126 -a "$admin" 7 sysop sysop.txt
[ "$(grep -c '^From: Anonymous' sysop.txt)" = 2 ] || fail "compacted mailbox: want the two records past its end as placeholders"
{ transport DEFAULT 126 7; mask sysop.txt; } > "$work/want.out"
run "compacted mailbox to standard output" 0 "@$work/want.out" \
  "$(status_lines DEFAULT 126 7 sysop)$warning" -- "$plovard" -v 126 -a "$admin" 7 sysop
# A run that fails says only why.
if posix_only "/dev/full"; then
  run "compacted mailbox into a full device" 1 '' \
    "$(status_lines DEFAULT 126 7 sysop)error writing output: No space left on device\n" -- \
    writing /dev/full "$plovard" -v 126 -a "$admin" 7 sysop
fi

# Mail that no record covers is in no digest, and is told after it: a
# message the board appended since the index was made, messages over an
# empty index, an index cut short to a partial record. The index's own
# messages go out as ever.
cp "$examples/sysop.f" "$examples/sysop.i" .
{ printf 'Subject: late\r\n\r\nnew\r\n'; separator; } >> sysop.f
one_more=$(unindexed_warning 1 sysop.f)
run "a message appended after the index was made" 0 '' \
  "$(status_lines DEFAULT 126 7 sysop sysop.txt)$one_more" \
  -f sysop.txt "@$golden" -- "$plovard" -v 126 -a "$admin" 7 sysop sysop.txt
run "a message appended, -q" 0 '' "$one_more" \
  -f sysop.txt "@$golden" -- "$plovard" -q -v 126 -a "$admin" 7 sysop sysop.txt
{ transport DEFAULT 126 7; cat "$golden"; } > "$work/want.out"
run "a message appended, standard output" 0 "@$work/want.out" \
  "$(status_lines DEFAULT 126 7 sysop)$one_more" -- "$plovard" -v 126 -a "$admin" 7 sysop
cp "$examples/sysop.f" .
: > sysop.i
run "an empty index over four messages" 0 '' \
  "$(status_lines DEFAULT 126 7 sysop sysop.txt)$(unindexed_warning 4 sysop.f)" -- \
  "$plovard" -v 126 -a "$admin" 7 sysop sysop.txt
[ "$(grep -c '^Subject:' sysop.txt)" = 0 ] || fail "an empty index: want no message"
head -c 100 "$examples/sysop.i" > sysop.i
run "an index cut to two records and a part" 0 '' \
  "$(status_lines DEFAULT 126 7 sysop sysop.txt)$(unindexed_warning 2 sysop.f)" -- \
  "$plovard" -v 126 -a "$admin" 7 sysop sysop.txt
[ "$(grep -c '^Subject:' sysop.txt)" = 2 ] || fail "an index cut short: want its two messages"
# A run that fails says only why, and leaves the old digest.
if posix_only "/dev/full"; then
  run "unindexed mail into a full device" 1 '' \
    "$(status_lines DEFAULT 126 7 sysop)error writing output: No space left on device\n" -- \
    writing /dev/full "$plovard" -v 126 -a "$admin" 7 sysop
fi

finish
