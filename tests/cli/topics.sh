#!/bin/sh
# SPDX-License-Identifier: MIT
# The front matter of the digest: the topics list taken from the index and
# the mailbox file, the administrivia section and the 70-hyphen rule.
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "$0")/lib.sh"

# front_matter: the front matter of the digest in $work/got.digest, from the
# topics heading through the 70-hyphen rule and the line after it, into
# $work/got.front.
front_matter() {
  sed -n "/^Today's Topics:\\r\$/,/^-\\{70\\}\\r\$/{p;/^-\\{70\\}\\r\$/{n;p;};}" "$work/got.digest" \
    > "$work/got.front"
}

# front_is CASE WANT: the front matter is WANT, a text as bytes_of takes it.
front_is() {
  front_matter
  expect "$1: front matter" "$2" "$work/got.front"
}

# topics_are CASE TOPIC...: the front matter lists these topic texts and has
# no administrivia section.
topics_are() {
  case_name=$1
  shift
  { printf "Today's Topics:\r\n"; for t in "$@"; do topic "$t"; done; printf '\r\n'; rule; } \
    > "$work/want.front"
  front_is "$case_name" "@$work/want.front"
}

# one_message CASE MESSAGE [TOPIC]: a mailbox of one message; TOPIC is the
# text its topic line must show, none for no topic line.
one_message() {
  mailbox box "$2"
  digest_case "$1"
  shift 2
  topics_are "$case_name" "$@"
}

mailbox box
digest_case "empty index"
front_is "empty index" "Today's Topics:\r\n\r\n\r\n$(hyphens 70)\r\n\r\n"

one_message "no Subject: line" 'From: a@b\r\nTo: c@d\r\n\r\nbody\r\n' '<none>'
one_message "Subject: in capitals" 'SUBJECT: Meeting\r\n\r\nbody\r\n' Meeting
one_message "subject: in lower case" 'subject: Meeting\r\n\r\nbody\r\n' Meeting
one_message "the first subject line in any case" 'subject: one\r\nSubject: two\r\n\r\n' one
one_message "SUBJECT: with blanks only" 'SUBJECT:  \r\nsubject: x\r\n\r\n' x
one_message "first of two Subject: lines" 'Subject: first\r\nSubject: second\r\n\r\n' first
one_message "leading blanks dropped" 'Subject:   Hello\r\n\r\nb\r\n' Hello
one_message "trailing blanks kept" 'Subject: Hello  \r\n\r\nb\r\n' 'Hello  '
one_message "no blank after the colon" 'Subject:Hello\r\n\r\nb\r\n' Hello
one_message "tab and vertical tab skipped" 'Subject:\t\v Hello\r\n\r\nb\r\n' Hello
one_message "a CR inside the text ends it" 'Subject: a\rb\r\n\r\nb\r\n' a
one_message "a lone CR after the colon is skipped" 'Subject:\rHello\r\n\r\nb\r\n' Hello
one_message "Subject: with blanks only reads on" 'Subject:   \r\nSubject: late\r\n\r\n' late
one_message "Subject: and the line end only" 'Subject:\r\n\r\nSubject: body\r\n' '<none>'
one_message "folded subject: the first line only" 'Subject: one\r\n two\r\n\r\n' one
one_message "subject line in the body" 'From: a\r\n\r\nSubject: body\r\n' '<none>'
one_message "a lone LF is not blank" 'From: a\r\n\nSubject: late\r\n\r\n' late
one_message "no blank line, end of the extent" 'From: a\r\nTo: b\r\n'
one_message "a zero byte ends the text" 'Subject: ab\0000cd\r\n\r\n' ab
one_message "a zero byte after the colon reads on" 'Subject: \0000x\r\nSubject: real\r\n\r\n' real
one_message "bytes 0x80 and up are text" 'Subject: \0200\0377\r\n\r\n' "$(printf '\200\377')"
one_message "an empty message" ''

# Long subjects: (78 - n) / 2 blanks, none from 77 on, cut after 79.
for n in 76 77 78 79; do
  one_message "subject of $n bytes" "Subject: $(long_line $n s)\\r\\n\\r\\n" "$(long_line $n s)"
done
for n in 80 200; do
  one_message "subject of $n bytes" "Subject: $(long_line $n s)\\r\\n\\r\\n" "$(long_line 79 s)"
done
# A subject line far longer than any read block is still one line.
one_message "subject line of 300000 bytes" "Subject: $(long_line 300000 s)\\r\\n\\r\\n" \
  "$(long_line 79 s)"

# Several messages in order; a message of length 0 gets no topic line.
mailbox box 'Subject: one\r\n\r\n' '' 'From: x\r\n\r\n' 'Subject: four\r\n\r\n'
digest_case "several messages"
topics_are "several messages" one '<none>' four

# --- Records that point elsewhere. The mailbox: a separator, then
#   'Subject: cut' at 4 (12 bytes), a separator at 16,
#   'Subject: next\r\n\r\nbody\r\n' at 20 (23 bytes), a separator at 43,
#   'From: a\r\nSubject: late\r\n\r\n' at 47 (26 bytes), a separator at 73;
# 77 bytes in all.
{ separator; printf 'Subject: cut'; separator; printf 'Subject: next\r\n\r\nbody\r\n'
  separator; printf 'From: a\r\nSubject: late\r\n\r\n'; separator; } > box.f
records_check=topics_are
records_case "subject line cut by a separator" 0+1 4 12 20 23 -- cut next
records_case "extent ends before the subject line" 1+3 47 9 -- # no topic line
records_case "extent ends inside the subject line" 1+3 47 10 -- late
records_case "record past the end of the mailbox" 1+1 1000 50 20 23 -- '<none>' next
records_case "record past the end, length 0" 1+3 1000 0 -- # no topic line
records_case "negative offset" 1+1 -5 20 20 23 -- '<none>' next
records_case "negative offset, length 0" 1+3 -5 0 -- # no topic line
records_case "negative length" 1+3 20 -1 -- # no topic line
records_case "extent end past 2^31" 1+3 20 2147483647 -- next
records_case "record at the end of the file" 1+3 77 5 -- '<none>'
records_case "header runs into the end of the file" 1+3 76 5 -- '<none>'
# A trailing partial record is no record: the message it was to index is
# in none.
index box 20 23
printf 'abcd' >> box.i
unindexed=1
digest_case "partial record"
unindexed=
topics_are "partial record" next
# What stands before the first separator is no message; a negative offset
# does not read it.
{ printf 'Subject: junk\r\n\r\n'; separator; printf 'Subject: one\r\n\r\n'; separator; } > box.f
records_case "negative offset does not read the start of the file" 2+1 -5 20 0 17 -- '<none>' junk

# --- The administrivia section.
mailbox box 'Subject: one\r\n\r\n'
# admin_is CASE SECTION: the front matter has the topic 'one' and, when
# SECTION (printf '%b') is not '-', the administrivia section with SECTION.
admin_is() {
  { printf "Today's Topics:\r\n"; topic one; printf '\r\n'
    [ "$2" = - ] || { printf '\r\nAdministrivia:\r\n'; bytes_of "$2"; }
    rule; } > "$work/want.front"
  front_is "$1" "@$work/want.front"
}
digest_case "no administrivia file"
admin_is "no administrivia file" -

: > admin.txt
digest_case "empty administrivia file"
admin_is "empty administrivia file" ''
mailbox box
digest_case "empty administrivia file, empty index"
front_is "empty administrivia file, empty index" \
  "Today's Topics:\r\n\r\n\r\nAdministrivia:\r\n\r\n$(hyphens 70)\r\n\r\n"
mailbox box 'Subject: one\r\n\r\n'

# The file is copied byte for byte: LF and CR LF lines, a zero byte, a long
# line, and a last line without its line end.
{ printf 'LF line\nCR LF line\r\n\000zero\r\n'; long_line 20000 a; printf '\r\nno end'; } > admin.txt
digest_case "administrivia copied as it is"
admin_is "administrivia copied as it is" "@admin.txt"
# 0x1A, the end of a DOS text file, ends nothing.
printf 'before\r\n\032after\r\n\032' > admin.txt
digest_case "administrivia with 0x1A bytes"
admin_is "administrivia with 0x1A bytes" "@admin.txt"
rm admin.txt

printf 'Notes\r\n' > notes.txt
digest_case "-a names the file" -a notes.txt
admin_is "-a names the file" 'Notes\r\n'
digest_case "-a names no file" -a missing.txt
admin_is "-a names no file" -
if posix_only "symbolic links"; then
  ln -s missing.txt admin.txt
  digest_case "a dangling link does not exist"
  admin_is "a dangling link does not exist" -
  rm admin.txt
fi

# A directory exists and opens, but fails at its first read: the run stops
# there with a report, and what was written so far stays. (On Windows it does
# not open: below.)
if posix_only "reading a directory"; then
  mkdir admin.d
  rm -f out.txt
  run "administrivia file is a directory" 1 '' \
    "$(status_lines DEFAULT 1 1 box out.txt)error reading administrivia file: Is a directory\n" \
    -k -- "$plovard" -v 1 -a admin.d 1 box out.txt
  rmdir admin.d
fi

# A file that exists but cannot be opened. Tests run as root, whom no mode
# bits stop; a socket can be stat'ed but never opened, and on Windows no
# directory opens as a file.
unopenable=
if [ "$on_windows" = 1 ]; then
  mkdir admin.dir && unopenable=admin.dir
elif python3 -c 'import socket; socket.socket(socket.AF_UNIX).bind("admin.sock")' 2>/dev/null; then
  unopenable=admin.sock
fi
if [ -n "$unopenable" ]; then
  want_out="AppendFile(): can't open source file!\n"
  digest_case "administrivia cannot be opened" -a "$unopenable"
  want_out=
  admin_is "administrivia cannot be opened" ''
  # On standard output the complaint stands inside the digest.
  { transport DEFAULT 1 1; front DEFAULT 1 1; topic one; printf '\r\n\r\nAdministrivia:\r\n'
    printf "AppendFile(): can't open source file!\n"; rule
    printf '%b' "$default_date${default_from}Subject: one\\r\\n\\r\\n"; message_end
    trailer DEFAULT 1 1; } > "$work/want.out"
  run "administrivia cannot be opened, standard output" 0 "@$work/want.out" \
    "$(status_lines DEFAULT 1 1 box)" -- "$plovard" -v 1 -a "$unopenable" 1 box
else
  echo "SKIP: administrivia cannot be opened (no python3 to make a socket)"
fi

finish
