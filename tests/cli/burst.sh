#!/bin/sh
# SPDX-License-Identifier: MIT
# The sample digest split into its messages the way a digest reader bursts
# it: the preamble ends at a line of 70 hyphens followed by an empty line,
# and the messages are divided by an empty line, 30 hyphens and an empty
# line. Every piece must be a message of its own (header, empty line, body)
# with its Date:, From: and Subject:, one per indexed message, in the order
# of the topics list.
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "$0")/lib.sh"

cp "$examples/sysop.f" "$examples/sysop.i" .
"$plovard" -v 126 -a "$examples/admin.txt" 7 sysop sysop.txt 2> /dev/null ||
  fail "plovard failed on the sample"

# The digest's lines as a reader of the mail sees them.
tr -d '\r' < sysop.txt > "$work/digest"

# One line per message found: "ok<TAB>subject" or "bad<TAB>what is wrong".
awk -v rule="$(hyphens 70)" -v separator="$(hyphens 30)" '
  function piece_done(   i, h, has_date, has_from, subject, in_header, problem) {
    if (n == 0) return
    in_header = 1; subject = ""; problem = ""
    for (i = 1; i <= n; i++) {
      h = lines[i]
      if (in_header) {
        if (h == "") { in_header = 0; continue }
        if (h ~ /^[ \t]/) { if (i == 1) problem = "starts with a continuation"; continue }
        if (h !~ /^[!-9;-~]+:/) { problem = "header line without a field name: " h; continue }
        if (h ~ /^Date: /) has_date = 1
        if (h ~ /^From: /) has_from = 1
        if (h ~ /^Subject: /) subject = substr(h, 10)
      }
    }
    if (in_header) problem = "no empty line after the header"
    else if (!has_date) problem = "no Date:"
    else if (!has_from) problem = "no From:"
    else if (subject == "") problem = "no Subject:"
    print (problem == "" ? "ok\t" subject : "bad\t" problem)
    n = 0
  }
  # The preamble, through the rule and the empty line after it.
  state == 0 { if ($0 == rule) state = 1; next }
  state == 1 { if ($0 != "") { print "bad\tno empty line after the rule"; exit } state = 2; next }
  # Messages: an empty line, 30 hyphens and an empty line end each one.
  {
    lines[++n] = $0
    if (n >= 3 && lines[n - 2] == "" && lines[n - 1] == separator && lines[n] == "") {
      n -= 3
      piece_done()
    }
  }
  END { if (state != 2) print "bad\tno rule followed by an empty line" }
' "$work/digest" > "$work/pieces"

# What is left after the last separator is the trailer, not a message.
tail -n 3 "$work/digest" | head -n 1 > "$work/trailer"
[ "$(cat "$work/trailer")" = "End of DEFAULT Digest V126 Issue #7" ] ||
  fail "the digest does not end with its trailer after the last separator"

if grep -q '^bad' "$work/pieces"; then
  fail "a piece is no message: $(grep '^bad' "$work/pieces" | head -n 1)"
fi
records=$(($(wc -c < sysop.i) / record_size))
pieces=$(grep -c '^ok' "$work/pieces")
[ "$pieces" = "$records" ] || fail "$pieces messages burst, $records indexed"

# The subjects the pieces carry are the ones the topics list names.
cut -f 2 "$work/pieces" > "$work/subjects"
sed -n "/^Today's Topics:\$/,/^\$/p" "$work/digest" | sed -e '1d' -e '$d' \
  -e 's/^ *//' > "$work/topics"
same "subjects of the burst messages" "$work/topics" "$work/subjects"

finish
