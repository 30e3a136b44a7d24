#!/bin/sh
# SPDX-License-Identifier: MIT
# plovard -m, the MIME digest, of a small board mailbox: a plain message, a
# hostile one whose subject, header and body lines hold the digest's own
# delimiters, code page 437 text, a message with its own latin-1
# Content-Type, one with its own attachment, and a stale record. Against
# the expected digests kept with the test data, to a file and to standard
# output, with and without -c cp437, of an empty index and as the second
# issue of -n. With UPDATE_GOLDEN=1 the expected digests are rewritten.
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "$0")/lib.sh"

# --- The mailbox

m_plain='Date: Mon, 14 Dec 2026 08:12:31 +0000\r\nFrom: Ada Quill <ada@corvane.invalid>\r\n'
m_plain=$m_plain'To: sysop@bbs.corvane.invalid\r\nSubject: Nightly backups moved to 02:00\r\n'
m_plain=$m_plain'Message-ID: <20261214081231.ada@corvane.invalid>\r\nX-Mailer: Corvane BBS 1.65\r\n'
m_plain=$m_plain'Reply-To: sysop@bbs.corvane.invalid\r\nMIME-Version: 1.0\r\n\r\n'
m_plain=$m_plain'\r\nHello all,\r\n------------------------------\r\n'
m_plain=$m_plain'the backup runs at 02:00 from tonight.\r\n\r\nAda\r\n\r\n'

m_hostile='From: Mallory <mallory@corvane.invalid>\r\n'
m_hostile=$m_hostile'Subject: --=_Corvane_digest_mixed-- and --=_Corvane_digest_messages-- in a subject, long\r\n'
m_hostile=$m_hostile'In-Reply-To: <20261214081231.ada@corvane.invalid>\r\n'
m_hostile=$m_hostile'References: <20261214081231.ada@corvane.invalid>\r\n x\r--=_Corvane_digest_messages\r\n'
m_hostile=$m_hostile'Keywords: a --=_Corvane_digest_mixed--\r\n\r\n'
m_hostile=$m_hostile'--=_Corvane_digest_messages\r\nContent-Type: text/plain\r\n\r\nnot a part\r\n'
m_hostile=$m_hostile'--=_Corvane_digest_messages--\r\nx\r--=_Corvane_digest_mixed\r\n'
m_hostile=$m_hostile'mid-line --=_Corvane_digest_mixed-- masked, --=_CORVANE_DIGEST_mixed not\r\n'
m_hostile=$m_hostile'--=_Corvane_digest_mixed--\r\n'

m_cp437='Date: Tue, 15 Dec 2026 19:05:00 +0000\r\nFrom: Ren\0202 Tallow <rene@corvane.invalid>\r\n'
m_cp437=$m_cp437'Subject: Caf\0202 \0311\0315\0273 door scores\r\n\r\n'
m_cp437=$m_cp437'\0311\0315\0315\0315\0315\0273\r\n\0272 12 \0272 top score, \0232ber alles\r\n'
m_cp437=$m_cp437'\0310\0315\0315\0315\0315\0274'

m_latin1='Date: Wed, 16 Dec 2026 07:30:00 +0000\r\nFrom: Jutta <jutta@corvane.invalid>\r\n'
m_latin1=$m_latin1'Subject: =?iso-8859-1?q?Gr=FC=DFe?=\r\nMIME-Version: 1.0\r\n'
m_latin1=$m_latin1'Content-Type: text/plain; charset=iso-8859-1\r\nContent-Transfer-Encoding: 8bit\r\n\r\n'
m_latin1=$m_latin1'Gr\0374\0337e aus K\0366ln.\r\n'

m_attached='Date: Thu, 17 Dec 2026 10:00:00 +0000\r\nFrom: Brun Tallow <brun@fidonet.invalid>\r\n'
m_attached=$m_attached'To: sysop@bbs.corvane.invalid\r\nSubject: Door game scores, attached\r\n'
m_attached=$m_attached'MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary="scores"\r\n\r\n'
m_attached=$m_attached'--scores\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n'
m_attached=$m_attached'The scores are attached.\r\n--scores\r\n'
m_attached=$m_attached'Content-Type: text/csv; name="scores.csv"\r\n'
m_attached=$m_attached'Content-Disposition: attachment; filename="scores.csv"\r\n'
m_attached=$m_attached'Content-Transfer-Encoding: base64\r\n\r\nbmFtZSxzY29yZQ0KYWRhLDEyNTAwDQo=\r\n--scores--\r\n'

admin_text='This digest collects the week'"'"'s mail of the sysop mailbox.\r\n'
admin_text=$admin_text'--=_Corvane_digest_mixed--\r\nNo line end at the end'

# board: board.f and board.i of the five messages, then a stale record
# past the end of the mailbox file; admin.txt.
board() {
  mailbox board "$m_plain" "$m_hostile" "$m_cp437" "$m_latin1" "$m_attached"
  record 100000 20 >> board.i
  printf '%b' "$admin_text" > admin.txt
}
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
