#!/bin/sh
# SPDX-License-Identifier: MIT
# -c CHARSET: the 8-bit bytes of the mailbox file and of the administrivia
# file written in UTF-8, in every place the digest copies them (subjects in
# the topics, kept header fields, bodies, the administrivia section), with
# the MIME lines on standard output; the names of the sets, a cut subject in
# UTF-8, centring by characters; and a mail reader's view of the result.
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "$0")/lib.sh"

# The bytes 0x80, 0x81, 0x8D, 0x9D, 0xA4, 0xC4, 0xE9 and 0xFF: the first and
# the last, the five that windows-1252 leaves unassigned but for 0x8F and
# 0x90, and letters and box drawing; then their UTF-8 in each set, after the
# published tables (in UTF-8 itself, a text of three characters).
eight_bit='\0200\0201\0215\0235\0244\0304\0351\0377'
utf8_cp437='\0303\0207\0303\0274\0303\0254\0302\0245\0303\0261\0342\0224\0200\0316\0230\0302\0240'
utf8_cp850='\0303\0207\0303\0274\0303\0254\0303\0230\0303\0261\0342\0224\0200\0303\0232\0302\0240'
utf8_latin1='\0302\0200\0302\0201\0302\0215\0302\0235\0302\0244\0303\0204\0303\0251\0303\0277'
utf8_cp1252='\0342\0202\0254\0302\0201\0302\0215\0302\0235\0302\0244\0303\0204\0303\0251\0303\0277'
utf8_text='\0303\0251\0342\0202\0254\0342\0224\0200'  # e acute, euro sign, box drawing
mime='MIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n'

# repeated N TEXT: N copies of TEXT (printf '%b' escapes).
repeated() {
  awk -v n="$1" -v s="$(printf '%b' "$2")" 'BEGIN { for (i = 0; i < n; i++) printf "%s", s }'
}

# centred WIDTH TEXT: a topic line of TEXT (printf '%b' escapes), which
# fills WIDTH columns.
centred() {
  blanks $(($1 < 78 ? (78 - $1) / 2 : 0))
  printf '%b\r\n' "$2"
}

# The fixture, with TEXT (printf '%b' escapes) wherever 8-bit text goes: in
# a subject, kept fields and their continuation lines, a dropped field, the
# body; a second message holds its From: line more than a read buffer before
# its blank line, so that it is copied from the file, and a body line longer
# than the buffer; the administrivia file ends without a line end.
# fixture TEXT: writes box.f, box.i and admin.txt.
fixture() {
  {
    printf '%b' "From: Ren$1\r\nX-Dropped: $1\r\n\tmore $1\r\nTo: b$1\r\n Cont$1\r\n"
    printf '%b' "Subject: Caf$1\r\n\r\nBody $1\r\n\r\n$1\r\n\r\n"
  } > "$work/m1"
  {
    printf '%b' "From: far $1\r\nX-Long: "
    long_line 300000 x
    printf '%b' "\r\nSubject: $1\r\n\r\n"
    repeated 40000 "$1"
    printf '%b' "\r\nend $1"
  } > "$work/m2"
  mailbox box "@$work/m1" "@$work/m2"
  printf '%b' "Notes $1\r\nlast $1" > admin.txt
}

# digest_of TEXT WIDTH: the digest of the fixture, to a file, with its 8-bit
# text written as TEXT, which fills WIDTH columns.
digest_of() {
  front DEFAULT 1 1
  centred $((3 + $2)) "Caf$1"
  centred "$2" "$1"
  printf '%b' "\r\n\r\nAdministrivia:\r\nNotes $1\r\nlast $1"
  rule
  printf '%b' "${default_date}From: Ren$1\r\nTo: b$1\r\n Cont$1\r\nSubject: Caf$1\r\n\r\n"
  printf '%b' "Body $1\r\n\r\n$1\r\n"
  message_end
  printf '%b' "${default_date}From: far $1\r\nSubject: $1\r\n\r\n"
  repeated 40000 "$1"
  printf '%b' "\r\nend $1\r\n"
  message_end
  trailer DEFAULT 1 1
}

# charset_case NAME SOURCE WANT WIDTH: with -c NAME the fixture of SOURCE
# gives the digest of WANT, to a file and, after the MIME lines, to standard
# output.
charset_case() {
  fixture "$2"
  digest_of "$3" "$4" > "$work/want.digest"
  rm -f out.txt
  run "-c $1 to a file" 0 '' "$(status_lines DEFAULT 1 1 box out.txt)" \
    -f out.txt "@$work/want.digest" -- "$plovard" -v 1 -c "$1" 1 box out.txt
  { transport DEFAULT 1 1 | sed '$d'; printf '%b\r\n' "$mime"; cat "$work/want.digest"; } \
    > "$work/want.out"
  run "-c $1 to standard output" 0 "@$work/want.out" "$(status_lines DEFAULT 1 1 box)" -- \
    "$plovard" -v 1 -c "$1" 1 box
}
charset_case cp437 "$eight_bit" "$utf8_cp437" 8
charset_case cp850 "$eight_bit" "$utf8_cp850" 8
charset_case latin1 "$eight_bit" "$utf8_latin1" 8
charset_case cp1252 "$eight_bit" "$utf8_cp1252" 8
charset_case utf-8 "$utf8_text" "$utf8_text" 3
# Without -c the bytes are copied as they are, and the topics centred by
# their bytes; standard output gets no MIME lines.
fixture "$utf8_text"
digest_of "$utf8_text" 8 > "$work/want.digest"
{ transport DEFAULT 1 1; cat "$work/want.digest"; } > "$work/want.out"
run "no -c" 0 "@$work/want.out" "$(status_lines DEFAULT 1 1 box)" -- "$plovard" -v 1 1 box

# --- The names: aliases in any case, the value joined or apart, the last -c
# counting. Each gives the digest of code page 437's table, or of Latin-1's.
fixture "$eight_bit"
digest_of "$utf8_cp437" 8 > "$work/want.cp437"
digest_of "$utf8_latin1" 8 > "$work/want.latin1"
# name_case CASE WANT ARG...: 'plovard -v 1 ARG... 1 box out.txt' writes
# $work/want.WANT.
name_case() {
  case_name=$1 want=$2
  shift 2
  rm -f out.txt
  run "$case_name" 0 '' "$(status_lines DEFAULT 1 1 box out.txt)" \
    -f out.txt "@$work/want.$want" -- "$plovard" -v 1 "$@" 1 box out.txt
}
for name in CP437 Cp437 ibm437 IBM437 437; do name_case "-c $name" cp437 -c "$name"; done
for name in LATIN1 iso-8859-1 ISO-8859-1 l1 L1; do name_case "-c $name" latin1 -c "$name"; done
name_case "-c with its value joined" cp437 -cibm437
name_case "-c twice: the last counts" cp437 -c latin1 -c cp437
name_case "-c twice, joined: the last counts" latin1 -cCP437 -cL1
name_case "-c among other options" cp437 -s -c 437 -t DEFAULT
fixture "$utf8_text"
digest_of "$utf8_text" 3 > "$work/want.utf8"
for name in UTF-8 utf8 Utf8; do name_case "-c $name" utf8 -c "$name"; done
rm -f out.txt

# --- Names that are no character set: told as given before the banner,
# exit status 1, nothing opened or made.
refused_case() {
  case_name=$1 want_err=$2
  shift 2
  run "$case_name" 1 '' "$want_err" -k -- "$plovard" "$@"
}
for name in EBCDIC cp-437 iso8859-1 latin-1 windows1252 utf-16 ascii ''; do
  refused_case "-c '$name'" "unknown character set $name\\n" -c "$name" 1 box out.txt
done
refused_case "-c told after unknown switches" 'unknown switch -x\nunknown character set koi8\n' \
  -x -ckoi8 -q 1 box out.txt
refused_case "-c unknown, though the mailbox is missing too" 'unknown character set koi8\n' \
  -c koi8 1 nobox out.txt
refused_case "-c unknown and too few arguments" 'unknown character set koi8\n' -c koi8 1
refused_case "-c as the last argument" \
  'usage: plovard [-tacvlsqmhH] <issue> <mailbox> [outfile]\n       plovard -n statefile [-tacvlsqmhH] <mailbox> [outfile]\nplovard -H for help\n' -c

# --- Topics in UTF-8: a subject is cut at 79 bytes before the sequence that
# would not fit whole, and centred by its characters.
# topic_case CASE SUBJECT WIDTH TOPIC [OPTION...]: a message with this
# subject (printf '%b' escapes) lists TOPIC, which fills WIDTH columns.
rm -f admin.txt
topic_case() {
  case_name=$1 width=$3 topic_text=$4
  mailbox box "Subject: $2\\r\\n\\r\\nbody\\r\\n"
  shift 4
  { front DEFAULT 1 1; centred "$width" "$topic_text"; printf '\r\n'; rule
    printf '%b' "${default_date}${default_from}Subject: "
  } > "$work/want.head"
  rm -f out.txt
  run "$case_name" 0 '' "$(status_lines DEFAULT 1 1 box out.txt)" -- \
    "$plovard" -v 1 "$@" 1 box out.txt
  mask out.txt | head -c "$(wc -c < "$work/want.head")" > "$work/got.head"
  same "$case_name: topics" "$work/want.head" "$work/got.head"
}
e_acute='\0303\0251' euro='\0342\0202\0254' clef='\0360\0235\0204\0236'
a77=$(long_line 77 a) a78=$(long_line 78 a)
topic_case "utf-8: a two-byte sequence at bytes 78 and 79 goes" "$a78$e_acute" 78 "$a78" -c utf-8
topic_case "utf-8: a two-byte sequence at bytes 77 and 78 stays" "$a77${e_acute}b" 78 \
  "$a77$e_acute" -c utf-8
topic_case "utf-8: a three-byte sequence from byte 78 goes" "$a77$euro" 77 "$a77" -c utf-8
topic_case "utf-8: a four-byte sequence from byte 77 goes" "$(long_line 76 a)$clef" 76 \
  "$(long_line 76 a)" -c utf-8
topic_case "without -c the cut is at 79 bytes" "$a78$e_acute" 79 "$a78\\0303"
topic_case "cp437: the cut is at 79 bytes" "$a78\\0202\\0202" 79 "$a78$e_acute" -c cp437
topic_case "utf-8: centred by characters" "Caf${e_acute} cr${e_acute}me" 10 \
  "Caf${e_acute} cr${e_acute}me" -c utf-8
topic_case "without -c: centred by bytes" "Caf${e_acute} cr${e_acute}me" 12 \
  "Caf${e_acute} cr${e_acute}me"
topic_case "cp850: centred by characters" 'Caf\0202 \0311\0315\0273' 8 \
  "Caf${e_acute} \\0342\\0225\\0224\\0342\\0225\\0220\\0342\\0225\\0227" -c cp850
topic_case "utf-8: 76 characters in 152 bytes, cut to 79" "$(repeated 76 "$e_acute")" 39 \
  "$(repeated 39 "$e_acute")" -c utf-8

# --- The title and plovard's own texts are not converted.
mailbox box
title=$(printf 'T\303\251')  # as UTF-8, which any system passes as it is
{ front "$title" 1 1; printf '\r\n'; rule; trailer "$title" 1 1; } > "$work/want.digest"
{ transport "$title" 1 1 | sed '$d'; printf '%b\r\n' "$mime"; cat "$work/want.digest"; } \
  > "$work/want.out"
run "-c leaves the title as given" 0 "@$work/want.out" "$(status_lines "$title" 1 1 box)" -- \
  "$plovard" -v 1 -t "$title" -c latin1 1 box

# --- A reader's view: a mail reader takes the digest on standard output as
# UTF-8 text, and reads in it the mailbox's text as the codec of that name
# reads it.
python=$(command -v python3 || true)
[ -n "$python" ] || [ ! -x /usr/bin/python3 ] || python=/usr/bin/python3
if [ -z "$python" ]; then
  echo "skip: no python3 for the reader's view"
  [ "$failures" -eq 0 ] && exit 77
  finish
fi
fixture "$eight_bit"
for name in cp437 cp850 latin1 cp1252; do
  "$plovard" -q -v 1 -c "$name" 1 box > "$work/piped" 2> "$work/got.err"
  "$python" - "$name" box.f "$work/piped" admin.txt << 'EOF' || fail "the reader's view of -c $name"
import codecs, email, email.policy, sys

name, mailbox, piped, admin = sys.argv[1:]
# windows-1252's five unassigned bytes are the C1 controls of their number.
codecs.register_error("c1", lambda e: (chr(e.object[e.start]), e.start + 1))
def decode(data):
    return data.decode(name, errors="c1" if name == "cp1252" else "strict")

with open(piped, "rb") as f:
    digest = email.message_from_binary_file(f, policy=email.policy.default)
problems = []
if digest.get_content_type() != "text/plain" or digest.get_content_charset() != "utf-8":
    problems.append("type %s, charset %s" % (digest.get_content_type(), digest.get_content_charset()))
text = digest.get_content().replace("\r\n", "\n")
with open(mailbox, "rb") as f:
    messages = f.read().split(b"\x01\x01\x01\x01")[1:-1]
for message in messages:
    header, body = message.split(b"\r\n\r\n", 1)
    want = decode(body.rstrip(b"\r\n")).replace("\r\n", "\n")
    if want not in text:
        problems.append("body of %r... not in the digest" % want[:40])
    for line in decode(header).split("\r\n"):
        if line.split(":")[0] in ("From", "Subject") and "\n" + line + "\n" not in text:
            problems.append("header line %r not in the digest" % line)
with open(admin, "rb") as f:
    if decode(f.read()).replace("\r\n", "\n") not in text:
        problems.append("administrivia not in the digest")
for problem in problems:
    print("  %s: %s" % (name, problem))
sys.exit(1 if problems else 0)
EOF
done

finish "the digest converts the mailbox's character set to UTF-8"
