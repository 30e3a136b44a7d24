#!/bin/sh
# SPDX-License-Identifier: MIT
# plovard -m as mail readers see it: Python's email (policy default) finds
# one message/rfc822 part for every rendered record of the board mailbox
# (mime_board.sh) with its Subject:, From: and body text, with -c the text
# that the source gives decoded by Python's codec of that name; mblaze's
# mshow -t lists the same tree of parts. The hostile message changes
# neither count. Each reader that is missing (python3; mshow, of the Debian
# package mblaze) is said so, and then the script exits 77 (skipped) when
# the rest passed.
# The board's script is found before lib.sh moves to the scratch directory,
# where a relative name of this script no longer leads.
board_script=$(cd "$(dirname "$0")" && pwd)/mime_board.sh
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "$0")/lib.sh"
# shellcheck source-path=SCRIPTDIR source=mime_board.sh
. "$board_script"
board

python=$(command -v python3 || true)
[ -n "$python" ] || [ ! -x /usr/bin/python3 ] || python=/usr/bin/python3
mshow=$(command -v mshow || true)
[ -n "$mshow" ] || [ ! -x /usr/bin/mshow ] || mshow=/usr/bin/mshow
missing=
[ -n "$python" ] || missing="$missing python3"
[ -n "$mshow" ] || missing="$missing mshow"

# The digests: without and with -c, to standard output (with the
# transport's lines) and to a file; of an empty index.
"$plovard" -q -m -v 126 7 board > piped.eml 2> /dev/null || fail "plovard -m"
"$plovard" -q -m -v 126 -c cp437 7 board > piped_cp437.eml 2> /dev/null || fail "plovard -m -c cp437"
"$plovard" -q -m -v 126 7 board file.eml 2> /dev/null || fail "plovard -m to a file"
cp board.i full.i
: > board.i
"$plovard" -q -m -v 126 7 board empty.eml 2> /dev/null || fail "plovard -m of an empty index"
mv board.i empty.i
mv full.i board.i

# python_tree DIGEST CHARSET INDEX: the digest's tree as Python reads it,
# a line per part, "depth type" (depth 1 for the whole digest), after
# checking each message part against board.f and INDEX; CHARSET is the -c
# of the digest, or "". The problems go to standard error, and the status
# is 1.
python_tree() {
  "$python" - "$1" "$2" board.f "$3" << 'EOF'
import email, email.policy, struct, sys

digest_path, charset, mailbox_path, index_path = sys.argv[1:]
policy = email.policy.default
problems = []
with open(digest_path, "rb") as f:
    digest = email.message_from_binary_file(f, policy=policy)
with open(mailbox_path, "rb") as f:
    mailbox = f.read()
with open(index_path, "rb") as f:
    index = f.read()
records = [struct.unpack_from("<ii", index, at) for at in range(0, len(index) - 35, 36)]

def masked(data):
    return data.replace(b"--=_Corvane_digest_", b" -=_Corvane_digest_")

def tree(part, depth):
    print(depth, part.get_content_type())
    if part.get_content_type() == "message/rfc822":
        tree(part.get_payload(0), depth + 1)
    elif part.is_multipart():
        for sub in part.get_payload():
            tree(sub, depth + 1)

def lines(text):
    # Line ends as a reader shows them: CR LF, and a lone CR, as LF.
    return text.replace("\r\n", "\n").replace("\r", "\n")

def text_of(message):
    # What a reader shows of a message: its subject, its sender, and the
    # text of each part that is not a container: in its declared
    # character set, or byte for byte as Latin-1 when it declares none.
    leaves = []
    for part in message.walk():
        if part.is_multipart():
            continue
        if part.get_content_type().startswith("text/") and part.get_param("charset"):
            content = part.get_content()
        else:
            content = part.get_payload(decode=True).decode("latin-1")
        leaves.append((part.get_content_type(), lines(content)))
    return (str(message["Subject"]), str(message["From"]), leaves)

def wanted(source):
    # The source as the digest must give it: the placeholder of a record
    # that reads nothing; a message's own MIME as it is; board text
    # masked, ended by a line end as the digest ends a cut last line, with
    # -c decoded by the codec.
    if source is None:
        source = b"Subject: <none>\r\nFrom: Anonymous (nobody@unknown.invalid)\r\n\r\n"
    header, body = source.split(b"\r\n\r\n", 1)
    if any(line.lower().startswith(b"content-type:") for line in header.split(b"\r\n")):
        return text_of(email.message_from_bytes(source, policy=policy))
    body = masked(body)
    if body and not body.endswith(b"\n"):
        body += b"\r\n"
    if charset:
        fields = email.message_from_string(masked(header).decode(charset) + "\r\n\r\n", policy=policy)
        text = body.decode(charset)
    else:
        fields = email.message_from_bytes(masked(header) + b"\r\n\r\n", policy=policy)
        text = body.decode("latin-1")
    return (str(fields["Subject"]), str(fields["From"]), [("text/plain", lines(text))])

if digest.get_content_type() != "multipart/mixed":
    problems.append("the digest is %s" % digest.get_content_type())
else:
    parts = digest.get_payload()
    digests = [p for p in parts if p.get_content_type() == "multipart/digest"]
    messages = digests[0].get_payload() if digests else []
    if len(digests) != (1 if records else 0):
        problems.append("%d multipart/digest parts for %d records" % (len(digests), len(records)))
    if len(messages) != len(records):
        problems.append("%d message parts for %d records" % (len(messages), len(records)))
    for number, (part, (offset, length)) in enumerate(zip(messages, records), 1):
        if part.get_content_type() != "message/rfc822":
            problems.append("message %d is %s" % (number, part.get_content_type()))
            continue
        matches = (offset >= 4 and length >= 0 and offset + length + 4 <= len(mailbox)
                   and mailbox[offset - 4:offset] == mailbox[offset + length:offset + length + 4]
                   == b"\x01" * 4)
        got = text_of(part.get_payload(0))
        want = wanted(mailbox[offset:offset + length] if matches else None)
        if got != want:
            problems.append("message %d: got %r, want %r" % (number, got, want))
for problem in problems:
    print("  %s: %s" % (digest_path, problem), file=sys.stderr)
tree(digest, 1)
sys.exit(1 if problems else 0)
EOF
}

# mshow_tree DIGEST: the tree as mshow -t lists it, in the same form.
mshow_tree() {
  "$mshow" -t "./$1" | sed -n 's/^\( *\)[0-9][0-9]*: \([^ ]*\).*/\1\2/p' |
    awk '{ match($0, /^ */); print RLENGTH / 2, substr($0, RLENGTH + 1) }'
}

# The tree that every digest of the board mailbox has, and that of the
# empty index: the hostile message adds no part.
board_tree='1 multipart/mixed
2 text/plain
2 text/plain
2 multipart/digest
3 message/rfc822
4 text/plain
3 message/rfc822
4 text/plain
3 message/rfc822
4 text/plain
3 message/rfc822
4 text/plain
3 message/rfc822
4 multipart/mixed
5 text/plain
5 text/csv
3 message/rfc822
4 text/plain
2 text/plain'
empty_tree='1 multipart/mixed
2 text/plain
2 text/plain
2 text/plain'

for pair in piped.eml: piped_cp437.eml:cp437 file.eml: empty.eml:; do
  digest=${pair%%:*} charset=${pair#*:}
  want=$board_tree index=board.i
  [ "$digest" != empty.eml ] || want=$empty_tree index=empty.i
  if [ -n "$python" ]; then
    python_tree "$digest" "$charset" "$index" > "$work/python.tree" ||
      fail "Python's email: $digest does not hold the board's messages"
    [ "$(cat "$work/python.tree")" = "$want" ] ||
      fail "Python's email: $digest has the tree$nl$(cat "$work/python.tree")"
  fi
  if [ -n "$mshow" ]; then
    [ "$(mshow_tree "$digest")" = "$want" ] ||
      fail "mshow -t: $digest has the tree$nl$(mshow_tree "$digest")"
  fi
done

if [ -n "$missing" ]; then
  echo "skip: no$missing for the readers' view"
  [ "$failures" -eq 0 ] && exit 77
fi
finish "mail readers find every message of the MIME digest"
