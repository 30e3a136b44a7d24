# SPDX-License-Identifier: MIT
# The board mailbox of the MIME digest's tests (mime.sh, mime_readers.sh);
# sourced after lib.sh, never run: a plain message, a hostile one whose
# subject, header and body lines hold the digest's own delimiters (at a
# line start, after a lone CR, mid-line), code page 437 text, a message
# with its own latin-1 Content-Type, one with its own attachment, and a
# stale record.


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
