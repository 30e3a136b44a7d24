#!/bin/sh
# SPDX-License-Identifier: MIT
# plovard -l KIB, issues of a bounded size: the first records whose length
# fields add up to at most KIB KiB (at least one), the status line that says
# how many of them the issue holds, the value's checks, and with -n the rest
# of the messages in the next issues.
#   limit.sh <plovard> [<fixture dir> [<examples dir>]]
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "$0")/lib.sh"

# message N BYTES: a message of N's subject and a body line of BYTES bytes;
# its length is 17 + BYTES.
message() { printf 'Subject: m%s\\r\\n\\r\\n%s\\r\\n' "$1" "$(long_line "$2" x)"; }
# Five messages of 417 bytes each: two fit in 1 KiB (834), three do not
# (1251). In box.f the one of N starts at 4 + (N - 1) * 421.
m1=$(message 1 400) m2=$(message 2 400) m3=$(message 3 400) m4=$(message 4 400) m5=$(message 5 400)
# The FNV-1a hashes of m1 to m5, which the states after the issues
# record.
hash_1=439034e4b9d1e2cc
hash_2=87489cd06fb2f45d
hash_3=a4cab526f5362646
hash_4=64546c27342d89bf
hash_5=933dbac9c37858a0
mailbox box "$m1" "$m2" "$m3" "$m4" "$m5"

short_usage='usage: plovard [-tacvlsqmhH] <issue> <mailbox> [outfile]\n'
short_usage=$short_usage'       plovard -n statefile [-tacvlsqmhH] <mailbox> [outfile]\n'
short_usage=$short_usage'plovard -H for help\n'

# held K N: the status line of an issue that holds K of N messages.
held() { printf '%d of %d messages are in this issue\\n' "$1" "$2"; }

# --- Without -n: the first messages that fit.
issue DEFAULT 1 1 "$m1" "$m2" > "$work/want.two"
run "1 KiB holds two of five" 0 '' "$(status_lines DEFAULT 1 1 box out.txt)$(held 2 5)" \
  -f out.txt "@$work/want.two" -- "$plovard" -v 1 -l 1 1 box out.txt
run "-l1, joined" 0 '' "$(status_lines DEFAULT 1 1 box out.txt)$(held 2 5)" \
  -f out.txt "@$work/want.two" -- "$plovard" -v 1 -l1 1 box out.txt
run "-q leaves the status line out" 0 '' '' -f out.txt "@$work/want.two" -- \
  "$plovard" -q -v 1 -l 1 1 box out.txt
{ transport DEFAULT 1 1; cat "$work/want.two"; } > "$work/want.out"
run "standard output: the status line last" 0 "@$work/want.out" "$(status_lines DEFAULT 1 1 box)$(held 2 5)" \
  -k -- "$plovard" -v 1 -l 1 1 box
issue DEFAULT 1 1 "$m1" "$m2" "$m3" "$m4" "$m5" > "$work/want.all"
for kib in 3 2097152; do
  run "-l $kib holds all: no status line" 0 '' "$(status_lines DEFAULT 1 1 box out.txt)" \
    -f out.txt "@$work/want.all" -- "$plovard" -v 1 -l "$kib" 1 box out.txt
done
# The last -l counts, also after one that is not valid; leading zeros are
# digits.
for args in '-l 0 -l 1' '-l 3 -l1' '-l x -l 0000001'; do
  # shellcheck disable=SC2086  # the options, one word each
  run "the last -l counts: $args" 0 '' "$(status_lines DEFAULT 1 1 box out.txt)$(held 2 5)" \
    -f out.txt "@$work/want.two" -- "$plovard" -v 1 $args 1 box out.txt
done
# With -m the MIME digest of the messages held is the one of a mailbox that
# holds only them.
mailbox two "$m1" "$m2"
"$plovard" -q -m -v 1 1 two want.mime || fail "the MIME digest of two messages"
mask want.mime > "$work/want.mime"
run "-m holds two of five" 0 '' "$(status_lines DEFAULT 1 1 box out.txt)$(held 2 5)" \
  -f out.txt "@$work/want.mime" -- "$plovard" -m -v 1 -l 1 1 box out.txt

# A message longer than the limit is held alone; a sum equal to the limit
# is held, and the issue ends before the first record that takes it past,
# even when a later one would fit.
big=$(message 1 2000) half=$(message 2 495) small=$(message 3 5)
mailbox sizes "$big" "$m2"
issue DEFAULT 1 1 "$big" > "$work/want.issue"
run "a first message past the limit: one" 0 '' "$(status_lines DEFAULT 1 1 sizes out.txt)$(held 1 2)" \
  -f out.txt "@$work/want.issue" -- "$plovard" -v 1 -l 1 1 sizes out.txt
mailbox sizes "$half" "$half" "$small"
issue DEFAULT 1 1 "$half" "$half" > "$work/want.issue"
run "a sum equal to the limit is held" 0 '' "$(status_lines DEFAULT 1 1 sizes out.txt)$(held 2 3)" \
  -f out.txt "@$work/want.issue" -- "$plovard" -v 1 -l 1 1 sizes out.txt
mailbox sizes "$half" "$big" "$small"
issue DEFAULT 1 1 "$half" > "$work/want.issue"
run "a prefix: a later message that would fit waits" 0 '' \
  "$(status_lines DEFAULT 1 1 sizes out.txt)$(held 1 3)" \
  -f out.txt "@$work/want.issue" -- "$plovard" -v 1 -l 1 1 sizes out.txt
# An empty index: nothing to hold, no status line.
index sizes
issue DEFAULT 1 1 > "$work/want.issue"
run "an empty index: no status line" 0 '' \
  "$(status_lines DEFAULT 1 1 sizes out.txt)$(unindexed_warning 3 sizes.f)" \
  -f out.txt "@$work/want.issue" -- "$plovard" -v 1 -l 1 1 sizes out.txt

# --- Stale records count by their length fields, a negative one as 0: a
# record past the end of box.f (300), one of m2 with a length of -1000,
# then m2 itself: 417 + 300 + 0 = 717, and m2 would take it past 1 KiB. The
# issue is the digest of its three records alone, and the record counts of
# the warning are of them; m2 and m3, in records left out, are indexed
# mail.
index box 4 417 5000 300 425 -1000 425 417 846 417
index three 4 417 5000 300 425 -1000
cp box.f three.f
"$plovard" -q -v 1 1 three want.stale 2> /dev/null
mask want.stale > "$work/want.stale"
run "stale records and a negative length in the sum" 0 '' \
  "$(status_lines DEFAULT 1 1 box out.txt)$(mismatch_warning 2 3 box.f)$(unindexed_warning 2 box.f)$(held 3 5)" \
  -f out.txt "@$work/want.stale" -- "$plovard" -v 1 -l 1 1 box out.txt

# --- Mail appended after renfold: the records left out still cover their
# messages, so only the one that no record covers is told.
mailbox box "$m1" "$m2" "$m3" "$m4" "$m5"
m6=$(message 6 400)
cp box.f box.f.keep
{ bytes_of "$m6"; separator; } >> box.f
run "mail after the index: only what no record covers" 0 '' \
  "$(status_lines DEFAULT 1 1 box out.txt)$(unindexed_warning 1 box.f)$(held 2 5)" \
  -f out.txt "@$work/want.two" -- "$plovard" -v 1 -l 1 1 box out.txt
# The record that ends last does not match (it runs into the new mail): the
# others that match are looked at, and the message of the stale one is
# covered by none, as without -l.
index box 4 417 425 417 846 417 1267 417 1688 840
run "mail after the index, the last record stale" 0 '' \
  "$(status_lines DEFAULT 1 1 box out.txt)$(unindexed_warning 2 box.f)$(held 2 5)" \
  -f out.txt "@$work/want.two" -- "$plovard" -v 1 -l 1 1 box out.txt
mv box.f.keep box.f
mailbox box "$m1" "$m2" "$m3" "$m4" "$m5"

# --- Values that are not valid: refused before the banner, before any file
# is opened (no output file, no lock file of -n), echoed as given.
for value in 0 2097153 12k '' -5 +5 ' 5' 5x 00000512 9999999 -h; do
  run "-l '$value' is not valid" 1 '' "size $value is not valid!\\n" -k -- \
    "$plovard" -v 1 -l "$value" 1 box out.txt
  run "-l '$value' is not valid, with -n" 1 '' "size $value is not valid!\\n" -k -- \
    "$plovard" -q -n st -l "$value" box
done
run "-l12k joined" 1 '' 'size 12k is not valid!\n' -k -- "$plovard" -l12k 1 box out.txt
run "-l at the end: the short usage" 1 '' "$short_usage" -k -- "$plovard" -v 1 -l
run "-h in the scan comes first" 1 '' "$short_usage" -k -- "$plovard" -l 0 -h 1 box
run "the character set is judged first" 1 '' 'unknown character set x\n' -k -- \
  "$plovard" -c x -l 0 1 box
run "after the unknown switches, before the positionals" 1 '' \
  'unknown switch -x\nsize 0 is not valid!\n' -k -- "$plovard" -x -l 0
run "after the positionals -l is the output file" 0 '' "$(status_lines DEFAULT 1 1 box -l)" \
  -f -l "@$work/want.all" -- "$plovard" -v 1 1 box -l
rm -f ./-l

# --- With -n: issues of two, two and one message, then nothing new.
st1="1 1 425 417 $hash_2\\n" st2="1 2 1267 417 $hash_4\\n" st3="1 3 1688 417 $hash_5\\n"
rm -f st out.txt
run "-n: issue 1, two of five" 0 '' "$(status_lines DEFAULT 1 1 box out.txt)$(held 2 5)" \
  -f out.txt "@$work/want.two" -f st "$st1" -c st.lock -- "$plovard" -v 1 -n st -l 1 box out.txt
issue DEFAULT 1 2 "$m3" "$m4" > "$work/want.issue"
run "-n: issue 2, two of three" 0 '' "$(status_lines DEFAULT 1 2 box out.txt)$(held 2 3)" \
  -f out.txt "@$work/want.issue" -f st "$st2" -- "$plovard" -v 1 -n st -l 1 box out.txt
issue DEFAULT 1 3 "$m5" > "$work/want.issue"
run "-n: issue 3, the last one, no status line" 0 '' "$(status_lines DEFAULT 1 3 box out.txt)" \
  -f out.txt "@$work/want.issue" -f st "$st3" -- "$plovard" -v 1 -n st -l 1 box out.txt
run "-n: nothing new" 2 '' \
  "$(status_lines DEFAULT 1 4)Taking input from mailbox box\\nno new messages in mailbox file box.f\\n" \
  -k -- "$plovard" -v 1 -n st -l 1 box out.txt
# The last issue's message gone: every message, the warning, then the
# status line.
printf '1 7 425 417 0123456789abcdef\n' > st
issue DEFAULT 1 8 "$m1" "$m2" > "$work/want.issue"
lost='warning: the last message of issue 7 was not found in mailbox file box.f; '
lost=$lost'the digest holds every message\n'
run "-n: the last message gone" 0 '' "$(status_lines DEFAULT 1 8 box out.txt)$lost$(held 2 5)" \
  -f out.txt "@$work/want.issue" -f st "1 8 425 417 $hash_2\\n" -- \
  "$plovard" -v 1 -n st -l 1 box out.txt
# A state that is not written: no status line.
printf '%b' "$st1" > st
run "-n: a state that cannot be written, no status line" 1 '' \
  "$(status_lines DEFAULT 1 1 box out.txt)error writing state file: No such file or directory\\n" \
  -k -- "$plovard" -v 1 -n no/such/st -l 1 box out.txt
# A stale record before the last issue's last message is in no issue and
# counts for nothing.
index box 5000 300 4 417 425 417 846 417 1267 417 1688 417
printf '1 1 4 417 %s\n' "$hash_1" > st
issue DEFAULT 1 2 "$m2" "$m3" > "$work/want.issue"
run "-n: a stale record before the last issue's" 0 '' "$(status_lines DEFAULT 1 2 box out.txt)$(held 2 4)" \
  -f out.txt "@$work/want.issue" -f st "1 2 846 417 $hash_3\\n" -- "$plovard" -v 1 -n st -l 1 box out.txt
# A stale record after the held ones is not in this issue; in the next it
# fails the run, with no status line.
index box 4 417 425 417 846 417 5000 300 1267 417 1688 417
rm -f st
run "-n: a stale record left out" 0 '' "$(status_lines DEFAULT 1 1 box out.txt)$(held 2 6)" \
  -f out.txt "@$work/want.two" -f st "$st1" -- "$plovard" -v 1 -n st -l 1 box out.txt
run "-n: a stale record of the issue" 1 '' \
  "$(status_lines DEFAULT 1 2 box out.txt)$(mismatch_warning 1 2 box.f | sed 's/^warning: //')" \
  -k -- "$plovard" -v 1 -n st -l 1 box out.txt

finish
