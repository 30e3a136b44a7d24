#!/bin/sh
# SPDX-License-Identifier: MIT
# plovard -m, the MIME digest, of a small board mailbox: a plain message, a
# hostile one whose subject, header and body lines hold the digest's own
# delimiters, code page 437 text, a message with its own latin-1
# Content-Type, one with its own attachment, and a stale record. Against
# the expected digests kept with the test data, to a file and to standard
# output, with and without -c cp437, of an empty index and as the second
# issue of -n. With UPDATE_GOLDEN=1 the expected digests are rewritten.
# The board's script is found before lib.sh moves to the scratch directory,
# where a relative name of this script no longer leads.
board_script=$(cd "$(dirname "$0")" && pwd)/mime_board.sh
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "$0")/lib.sh"
# shellcheck source-path=SCRIPTDIR source=mime_board.sh
. "$board_script"
board

stale_warning=$(mismatch_warning 1 6 board.f)
# subject_date ISSUE: the transport's lines of issue ISSUE of volume 126.
subject_date() {
  printf 'Subject: DEFAULT Digest Vol. 126, No. %d\r\nDate: %s\r\n' "$1" "$long_mask"
}

# --- The digests of the mailbox

# golden_case CASE GOLDEN [OPTION...]: 'plovard -m -v 126 OPTION... 7 board'
# writes $data/GOLDEN into a file, and to standard output after the
# transport's Subject: and Date: lines.
golden_case() {
  case_name=$1 golden=$data/$2
  shift 2
  rm -f out.txt
  run "$case_name, to a file" 0 '' "$(status_lines DEFAULT 126 7 board out.txt)$stale_warning" \
    -f out.txt "@$golden" -- "$plovard" -m -v 126 "$@" 7 board out.txt
  { subject_date 7; cat "$golden"; } > "$work/want.out"
  run "$case_name, to standard output" 0 "@$work/want.out" \
    "$(status_lines DEFAULT 126 7 board)$stale_warning" -- "$plovard" -m -v 126 "$@" 7 board
}
golden_case "-m" mime.digest
golden_case "-m -c cp437" mime_cp437.digest -c cp437
# The options in any order, and the letters after -m ignored.
golden_case "-mime after -c" mime_cp437.digest -ccp437 -mime

# An empty index, no messages: the topics, the administrivia and the
# trailer, but no multipart/digest part, which would have no part.
: > board.i
rm -f out.txt
run "-m of an empty index" 0 '' \
  "$(status_lines DEFAULT 126 7 board out.txt)$(unindexed_warning 5 board.f)" \
  -f out.txt "@$data/mime_empty.digest" -- "$plovard" -m -v 126 7 board out.txt
board

# No administrivia file, no administrivia part; -s keeps Summary: lines.
rm admin.txt
mailbox box 'Subject: s\r\nSummary: kept\r\n\r\nbody'
mime_head='MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary="=_Corvane_digest_mixed"\r\n\r\n'
mime_head=$mime_head'--=_Corvane_digest_mixed\r\nContent-Type: text/plain\r\n'
mime_head=$mime_head"Content-Description: Today's Topics\\r\\n\\r\\n"
messages_head='\r\n--=_Corvane_digest_mixed\r\n'
messages_head=$messages_head'Content-Type: multipart/digest; boundary="=_Corvane_digest_messages"\r\n'
messages_head=$messages_head'Content-Description: Messages\r\n\r\n'
messages_head=$messages_head'--=_Corvane_digest_messages\r\nContent-Type: message/rfc822\r\n\r\n'
mime_end='\r\n--=_Corvane_digest_messages--\r\n\r\n--=_Corvane_digest_mixed\r\n'
mime_end=$mime_end'Content-Type: text/plain\r\nContent-Description: End of digest\r\n\r\n'
mime_end=$mime_end'End of DEFAULT Digest V1 Issue #1\r\n*********************************\r\n'
mime_end=$mime_end'\r\n--=_Corvane_digest_mixed--\r\n'
{
  printf '%b' "$mime_head"
  front DEFAULT 1 1
  topic s
  printf '\r\n'
  printf '%b' "$messages_head$default_date${default_from}Subject: s\\r\\nSummary: kept\\r\\n\\r\\nbody\\r\\n"
  printf '%b' "$mime_end"
} > "$work/want.digest"
digest_case "-m -s without an administrivia file" -m -s
same "-m -s without an administrivia file: the digest" "$work/want.digest" "$work/got.digest"
# -q and -m: only the digest.
rm -f out.txt
run "-q -m" 0 '' '' -f out.txt "@$work/want.digest" -- "$plovard" -q -m -s -v 1 1 box out.txt
# After the positionals '-m' is the output file's name.
rm -f ./-m
run "'-m' after the positionals" 0 '' "$(status_lines DEFAULT 1 1 box -m)" \
  -- "$plovard" -v 1 1 box -m
grep -q '^-\{70\}' ./-m || fail "'-m' after the positionals: want a plain digest in the file -m"
rm -f ./-m

# --- -n: the second issue, of the messages after the first issue's last.
# (A stale record of the issue would fail the run.)
board
head -c $((2 * record_size)) board.i > first.i
cp board.f first.f
run "-n -m, the first issue" 0 '' \
  "$(status_lines DEFAULT 126 1 first out.txt)$(unindexed_warning 3 first.f)" \
  -c out.txt -c st -c st.lock \
  -- "$plovard" -m -n st -v 126 -a admin.txt first out.txt
head -c $((5 * record_size)) board.i > first.i
rm -f out.txt
run "-n -m, the second issue" 0 '' "$(status_lines DEFAULT 126 2 first out.txt)" -c st \
  -f out.txt "@$data/mime_next.digest" -- "$plovard" -m -n st -v 126 -a admin.txt first out.txt
run "-n -m, nothing new" 2 '' \
  "$(status_lines DEFAULT 126 3)Taking input from mailbox first\\nno new messages in mailbox file first.f\\n" \
  -k -- \
  "$plovard" -m -n st -v 126 -a admin.txt first

finish "the MIME digest is the one expected"
