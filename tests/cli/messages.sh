#!/bin/sh
# SPDX-License-Identifier: MIT
# The messages of the digest: the reduced header in slot order with its
# defaults, and the body under the body-copy rules, each message closed by
# the 30-hyphen separator.
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "$0")/lib.sh"

D=$default_date F=$default_from N=$default_subject
S='\0001\0001\0001\0001'   # the message separator, for printf '%b'

# messages_are CASE RENDERING...: the messages of the digest in
# $work/got.digest, from the first to the end line (the rule that ends the
# front matter goes with the empty line after it), are these: each RENDERING
# (a text as bytes_of takes it) is what one message gives before its
# 30-hyphen separator.
messages_are() {
  case_name=$1
  shift
  for m in "$@"; do bytes_of "$m"; message_end; done > "$work/want.messages"
  sed -e "1,/^-\\{70\\}\\r\$/{/^-\\{70\\}\\r\$/N;d;}" -e '/^End of DEFAULT Digest V1 Issue #1\r$/,$d' \
    "$work/got.digest" > "$work/got.messages"
  same "$case_name: messages" "$work/want.messages" "$work/got.messages"
}
records_check=messages_are

# message_case CASE MESSAGE RENDERING [OPTION...]: a mailbox of one message.
message_case() {
  mailbox box "$2"
  rendering=$3
  case_name=$1
  shift 3
  digest_case "$case_name" "$@"
  messages_are "$case_name" "$rendering"
}

# --- The header set.
message_case "all defaults" 'X-Foo: bar\r\n\r\nbody\r\n' "$D$F$N\\r\\nbody\\r\\n"
message_case "a dropped field takes its continuation along" \
  'To: a\r\nReceived: x\r\n\tcontinued\r\nTo: b\r\n\r\nbody\r\n' "$D${F}To: b\\r\\n$N\\r\\nbody\\r\\n"
message_case "folded Subject: written as read" 'Subject: one\r\n two\r\n\r\nb\r\n' \
  "$D${F}Subject: one\\r\\n two\\r\\n\\r\\nb\\r\\n"
message_case "slot order" \
  'Keywords: k\r\nMessage-ID: <m>\r\nSubject: s\r\nCc: c\r\nTo: t\r\nFrom: f\r\nDate: d\r\n\r\n' \
  'Date: d\r\nFrom: f\r\nTo: t\r\nCc: c\r\nSubject: s\r\nMessage-ID: <m>\r\nKeywords: k\r\n\r\n'
message_case "Summary: dropped without -s" 'Summary: short\r\nKeywords: k\r\n\r\nb\r\n' \
  "$D$F${N}Keywords: k\\r\\n\\r\\nb\\r\\n"
message_case "Summary: kept with -s, written last" 'Summary: short\r\nKeywords: k\r\n\r\nb\r\n' \
  "$D$F${N}Keywords: k\\r\\nSummary: short\\r\\n\\r\\nb\\r\\n" -s
message_case "names without case, written as read" \
  'SUBJECT: Meeting\r\ndate:x\r\nfrom:\r\nMESSAGE-id: <i>\r\ncC: c\r\n\r\n' \
  'date:x\r\nfrom:\r\ncC: c\r\nSUBJECT: Meeting\r\nMESSAGE-id: <i>\r\n\r\n'
message_case "names that only look alike" 'Dates: x\r\nX-Date: y\r\nTo : z\r\nSubject\r\n\r\n' \
  "$D$F$N\\r\\n"
message_case "the last occurrence wins, without the first's continuation" \
  'Subject: one\r\n two\r\nFrom: f\r\nSubject: three\r\n\r\n' "${D}From: f\\r\\nSubject: three\\r\\n\\r\\n"
message_case "white space starts a continuation" \
  'Subject: s\r\n\tt\r\n\0013v\r\n\0014f\r\n\rr\r\n\nx\r\n\r\n' \
  "$D${F}Subject: s\\r\\n\\tt\\r\\n\\0013v\\r\\n\\0014f\\r\\n\\rr\\r\\n\\n\\r\\n"
message_case "a lone LF after a kept field is a continuation" 'To: t\r\n\n\r\nb\r\n' \
  "$D${F}To: t\\r\\n\\n$N\\r\\nb\\r\\n"
message_case "0x80 is no white space" 'Subject: s\r\n\0200 more\r\n\0240 nbsp\r\n\r\n' \
  "$D${F}Subject: s\\r\\n\\r\\n"
message_case "a continuation with no field before it" ' lost\r\nTo: t\r\n\r\n' "$D${F}To: t\\r\\n$N\\r\\n"
{ separator; printf 'Subject: s\r\n'; } > box.f
records_case "header to the end of the file" 1 4 12 -- "$D${F}Subject: s\\r\\n\\r\\n"

# --- The body copy.
message_case "inner blank line kept" "Subject: s\\r\\n\\r\\na\\r\\n\\r\\nb\\r\\n" \
  "$D${F}Subject: s\\r\\n\\r\\na\\r\\n\\r\\nb\\r\\n"
message_case "trailing blank lines dropped" 'To: t\r\n\r\ntext\r\n\r\n\r\n' \
  "$D${F}To: t\\r\\n$N\\r\\ntext\\r\\n"
message_case "leading blank lines dropped" 'To: t\r\n\r\n\r\n\r\n\r\ntext\r\n' \
  "$D${F}To: t\\r\\n$N\\r\\ntext\\r\\n"
message_case "blank lines before a cut last line kept" 'To: t\r\n\r\na\r\n\r\ntail' \
  "$D${F}To: t\\r\\n$N\\r\\na\\r\\n\\r\\ntail\\r\\n"
message_case "a lone LF is not blank" 'To: t\r\n\r\n\na\r\n\n' "$D${F}To: t\\r\\n$N\\r\\n\\na\\r\\n\\n"
{ separator; printf 'To: t\r\n\r\na\r\n\r\nb'; } > box.f
records_case "a last line without its line end at the end of the file" 1 4 14 -- \
  "$D${F}To: t\\r\\n$N\\r\\na\\r\\n\\r\\nb"
long_line 300 x | sed 's/x/\\r\\n/g' > "$work/blanks"   # 300 blank lines
message_case "a long run of inner blank lines kept" "To: t\\r\\n\\r\\na\\r\\n$(cat "$work/blanks")b\\r\\n" \
  "$D${F}To: t\\r\\n$N\\r\\na\\r\\n$(cat "$work/blanks")b\\r\\n"
message_case "30 hyphens escaped" 'To: t\r\n\r\n------------------------------\r\nx\r\n' \
  "$D${F}To: t\\r\\n$N\\r\\n -----------------------------\\r\\nx\\r\\n"
message_case "29 and 31 are left alone" \
  'To: t\r\n\r\n-----------------------------\r\n-------------------------------\r\n' \
  "$D${F}To: t\\r\\n$N\\r\\n-----------------------------\\r\\n-------------------------------\\r\\n"
message_case "30 with a lone LF escaped" 'To: t\r\n\r\nx\n------------------------------\ny\r\n' \
  "$D${F}To: t\\r\\n$N\\r\\nx\\n -----------------------------\\ny\\r\\n"
message_case "30 hyphens with trailing text are left alone" \
  'To: t\r\n\r\n------------------------------ x\r\n' \
  "$D${F}To: t\\r\\n$N\\r\\n------------------------------ x\\r\\n"
message_case "a cut last line of 30 hyphens is escaped" 'To: t\r\n\r\nx\r\n------------------------------' \
  "$D${F}To: t\\r\\n$N\\r\\nx\\r\\n -----------------------------\\r\\n"
message_case "empty body" 'To: t\r\n\r\n' "$D${F}To: t\\r\\n$N\\r\\n"
message_case "body of blank lines only" 'To: t\r\n\r\n\r\n\r\n' "$D${F}To: t\\r\\n$N\\r\\n"
message_case "an empty message" '' "$D$F$N\\r\\n"

# --- Zero bytes, long lines and what a text-mode file would change are data:
# CR LF, a lone LF and the DOS end-of-file byte 0x1A pass as they are, to a
# file and to standard output.
message_case "0x1A in header and body" 'Subject: a\0032b\r\n\r\n\0032\r\nc\0032d\r\n' \
  "$D${F}Subject: a\\0032b\\r\\n\\r\\n\\0032\\r\\nc\\0032d\\r\\n"
mailbox box 'Subject: s\r\n\r\nCR LF\r\nLF\n\0032 after\r\n'
{ transport DEFAULT 1 1; front DEFAULT 1 1; topic s; printf '\r\n'; rule
  printf '%b' "$D${F}Subject: s\\r\\n\\r\\nCR LF\\r\\nLF\\n\\0032 after\\r\\n"; message_end
  trailer DEFAULT 1 1; } > "$work/want.out"
run "line ends and 0x1A on standard output" 0 "@$work/want.out" "$(status_lines DEFAULT 1 1 box)" -- \
  "$plovard" -v 1 1 box
message_case "zero bytes in header and body" 'Subject: a\0000b\r\n\r\nc\0000d\r\n\0000\r\n' \
  "$D${F}Subject: a\\0000b\\r\\n\\r\\nc\\0000d\\r\\n\\0000\\r\\n"
{ separator; printf 'To: t\r\n\r\nz\000'; separator; printf 'Subject: two\r\n\r\nb\r\n'; separator; } > box.f
index box 4 11 19 19
digest_case "a separator after a zero byte ends the message"
messages_are "a separator after a zero byte ends the message" \
  "$D${F}To: t\\r\\n$N\\r\\nz\\0000\\r\\n" "$D${F}Subject: two\\r\\n\\r\\nb\\r\\n"
{ printf 'Subject: '; long_line 100000 s; printf '\r\n\r\n'; long_line 300000 b; printf '\r\n'; } \
  > "$work/long.message"
{ printf 'Date: Www, DD Mmm YYYY HH:MM:SS UTC\r\n%b' "$F"; cat "$work/long.message"; } \
  > "$work/long.rendering"
message_case "very long lines written whole" "@$work/long.message" "@$work/long.rendering"
# The file is read in blocks of 256 KiB; a separator that straddles a
# block's edge must still be found, so one is put at each offset around it.
for at in 262144 262145 262146 262147 262148 262149; do
  head=13   # 'To: t\r\n\r\n' after the opening separator
  { separator; printf 'To: t\r\n\r\n'; long_line $((at - head)) x; separator
    printf 'To: u\r\n\r\nlast\r\n'; separator; } > box.f
  index box 4 $((at - 4)) $((at + 4)) 15
  { printf 'Date: Www, DD Mmm YYYY HH:MM:SS UTC\r\n%bTo: t\r\n%b\r\n' "$F" "$N"
    long_line $((at - head)) x; printf '\r\n'; } > "$work/cut.rendering"
  digest_case "separator at offset $at"
  messages_are "separator at offset $at" "@$work/cut.rendering" "$D${F}To: u\\r\\n$N\\r\\nlast\\r\\n"
done

# Lines that straddle that edge: a message at 4 is read from 4 on, so the
# edge is at 262148. The tail (a 30-hyphen line, inner blank lines, blank
# lines at the end) and the body's leading blank lines are moved across it.
edge=262148
for at in $(seq $((edge - 40)) $((edge + 1))); do
  { separator; printf 'To: t\r\n\r\n'; long_line $((at - 15)) x
    printf '\r\n------------------------------\r\n\r\n\r\nb\r\n\r\n\r\n'; separator; } > box.f
  index box 4 $((at + 39))
  { printf 'Date: Www, DD Mmm YYYY HH:MM:SS UTC\r\n%bTo: t\r\n%b\r\n' "$F" "$N"
    long_line $((at - 15)) x; printf '\r\n -----------------------------\r\n\r\n\r\nb\r\n'; } \
    > "$work/edge.rendering"
  digest_case "body lines from offset $at on"
  messages_are "body lines from offset $at on" "@$work/edge.rendering"
done
for at in $(seq $((edge - 8)) $((edge + 1))); do
  { separator; printf 'To: '; long_line $((at - 12)) x; printf '\r\n\r\n\r\n\r\n\r\nfirst\r\n'
    separator; } > box.f
  index box 4 $((at + 13 - 4))
  { printf 'Date: Www, DD Mmm YYYY HH:MM:SS UTC\r\n%bTo: ' "$F"; long_line $((at - 12)) x
    printf '\r\n%b\r\nfirst\r\n' "$N"; } > "$work/edge.rendering"
  digest_case "leading blank lines from offset $at on"
  messages_are "leading blank lines from offset $at on" "@$work/edge.rendering"
done

# --- The header ends at the message's closing separator.
mailbox box 'Subject: one\r\nFrom: f\r\n' 'Subject: two\r\n\r\nbody two\r\n'
digest_case "header without a blank line"
messages_are "header without a blank line" "${D}From: f\\r\\nSubject: one\\r\\n\\r\\n" \
  "$D${F}Subject: two\\r\\n\\r\\nbody two\\r\\n"
mailbox box "Subject: one\\r\\nTo: x${S}junk\\r\\n" 'Subject: two\r\n\r\nb\r\n'
digest_case "separator inside a header line"
messages_are "separator inside a header line" "$D${F}To: x\\r\\nSubject: one\\r\\n\\r\\n" \
  "$D${F}Subject: two\\r\\n\\r\\nb\\r\\n"
mailbox box "Subject: one\\r\\n more${S}" 'Subject: two\r\n\r\nb\r\n'
digest_case "separator inside a continuation line"
messages_are "separator inside a continuation line" "$D${F}Subject: one\\r\\n more\\r\\n\\r\\n" \
  "$D${F}Subject: two\\r\\n\\r\\nb\\r\\n"
mailbox box "X-Junk: one\\r\\n more${S}" 'Subject: two\r\n\r\nb\r\n'
digest_case "separator inside a dropped continuation"
messages_are "separator inside a dropped continuation" "$D$F$N\\r\\n" \
  "$D${F}Subject: two\\r\\n\\r\\nb\\r\\n"

# --- Records: the length is not used here, the offset is. The mailbox has
# 27 bytes before its first separator, which belong to no message; the
# message 'Subject: one\r\n\r\nbody\r\n' lies at 31 (22 bytes), the closing
# separator at 53.
{ printf 'Subject: junk\r\n\r\npreamble\r\n'; separator; printf 'Subject: one\r\n\r\nbody\r\n'
  separator; } > box.f
one="$D${F}Subject: one\\r\\n\\r\\nbody\\r\\n"
records_case "length not used" 1+1 31 1 -- "$one"
records_case "length 0 not used" 1+1 31 0 -- "$one"
records_case "offset 0 reads what stands before the first separator" 1+1 0 27 -- \
  "$D${F}Subject: junk\\r\\n\\r\\npreamble\\r\\n"
records_case "negative offset" 1 -5 20 31 22 -- "$D$F$N\\r\\n" "$one"
records_case "offset past the end of the file" 1+1 1000 20 -- "$D$F$N\\r\\n"
records_case "offset in the middle of a line" 1+1 35 18 -- "$D$F${N}\\r\\nbody\\r\\n"
records_case "offset on the closing separator" 1+1 53 0 -- "$D$F$N\\r\\n"

finish
