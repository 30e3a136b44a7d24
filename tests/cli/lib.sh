# SPDX-License-Identifier: MIT
# Shared helpers of the plovard whole-program tests; sourced by each script.
#
# A script is run as:
#   sh SCRIPT <plovard binary> [<fixture directory> [<examples directory>]]
# It works in its own temporary directory, the current directory of every
# plovard run (so that the default ./admin.txt is ours), runs its cases with
# run (../lib.sh) and exits non-zero when any case failed. The expected texts
# kept as files are in the fixture directory, $data.
# shellcheck source-path=SCRIPTDIR source=../lib.sh
. "$(dirname "$0")/../lib.sh"
plovard=$(abs "$1")
data=${2:+$(abs "$2")}
examples=${3:+$(abs "$3")}
mkdir "$work/run" && cd "$work/run" || exit 1

# --- Expected texts

blanks() { [ "$1" -gt 0 ] && printf "%$1s" ''; return 0; }
hyphens() { blanks "$1" | tr ' ' -; }
asterisks() { blanks "$1" | tr ' ' '*'; }

# front TITLE VOLUME ISSUE: masthead, empty line, topics heading.
front() {
  name="$1 Digest"
  vi=$(printf 'Volume %d : Issue %4d' "$2" "$3")
  pad=$(((78 - ${#name} - ${#short_mask} - ${#vi}) / 2))
  printf '%s%s%s%s%s\r\n' "$name" "$(blanks $pad)" "$short_mask" "$(blanks $pad)" "$vi"
  printf "\r\nToday's Topics:\r\n"
}

# topic TEXT: one centred topic line.
topic() {
  n=${#1}
  blanks $((n < 78 ? (78 - n) / 2 : 0))
  printf '%s\r\n' "$1"
}

# The rule that ends the front matter, and the empty line after it.
rule() { printf '\r\n%s\r\n\r\n' "$(hyphens 70)"; }
message_end() { printf '\r\n%s\r\n\r\n' "$(hyphens 30)"; }

trailer() {
  end=$(printf 'End of %s Digest V%d Issue #%d' "$1" "$2" "$3")
  printf '%s\r\n%s\r\n\r\n' "$end" "$(asterisks ${#end})"
}

# The lines a message gets for a missing Date:, From: and Subject:.
# shellcheck disable=SC2034  # used by the scripts that source this file
{
  default_date="Date: $long_mask\\r\\n"
  default_from='From: Anonymous (nobody@unknown.invalid)\r\n'
  default_subject='Subject: <none>\r\n'
}

# issue TITLE VOLUME ISSUE MESSAGE...: the digest of these messages (texts
# as printf '%b' takes them), each with its subject as the topic (each has a
# Subject: line first and neither Date: nor From:), and the administrivia
# $admin when it is set.
admin=
issue() {
  title=$1 volume=$2 number=$3
  shift 3
  front "$title" "$volume" "$number"
  for m in "$@"; do topic "$(printf '%b' "$m" | head -n 1 | tr -d '\r' | sed 's/^Subject: //')"; done
  printf '\r\n'
  [ -z "$admin" ] || printf '\r\nAdministrivia:\r\n%b' "$admin"
  rule
  for m in "$@"; do
    printf '%b' "$default_date$default_from$m"
    message_end
  done
  trailer "$title" "$volume" "$number"
}

# --- Digests of 'box'

# digest_case CASE [OPTION...]: 'plovard -v 1 OPTION... 1 box out.txt' must
# succeed with its status lines on standard error, followed by the warning
# for $stale ("K N": K of the N records do not match box.f) when it is set,
# then the one for $unindexed (K messages of box.f in no record) when it is
# set, and $want_out on standard output. The digest, its stamps masked, is
# left in $work/got.digest for the script's own checks.
stale=
unindexed=
want_out=
digest_case() {
  case_name=$1
  shift
  warning=
  # shellcheck disable=SC2086  # the two numbers
  [ -z "$stale" ] || warning=$(mismatch_warning $stale box.f)
  [ -z "$unindexed" ] || warning=$warning$(unindexed_warning "$unindexed" box.f)
  rm -f out.txt
  run "$case_name" 0 "$want_out" "$(status_lines DEFAULT 1 1 box out.txt)$warning" -- \
    "$plovard" -v 1 "$@" 1 box out.txt
  mask out.txt > "$work/got.digest"
}

# records_case CASE STALE[+UNINDEXED] [OFFSET LENGTH]... -- WANT...: indexes
# 'box' with these records, of which STALE do not match box.f (and after
# which UNINDEXED messages of box.f are in no record), runs digest_case on
# it and checks the result with the script's $records_check function, which
# takes CASE WANT...
records_case() {
  case_name=$1 stale_records=${2%+*}
  case $2 in *+*) unindexed=${2#*+} ;; esac
  shift 2
  records= count=0
  while [ "$1" != -- ]; do records="$records $1 $2" count=$((count + 1)); shift 2; done
  shift
  # shellcheck disable=SC2086  # one word per number
  index box $records
  [ "$stale_records" = 0 ] || stale="$stale_records $count"
  digest_case "$case_name"
  stale= unindexed=
  "$records_check" "$case_name" "$@"
}

# --- Fixtures

# mailbox NAME [MESSAGE]...: NAME.f holds the messages (texts as bytes_of
# takes them), each between two separators, and NAME.i indexes them.
mailbox() {
  name=$1
  shift
  separator > "$name.f"
  records=
  for m in "$@"; do
    at=$(wc -c < "$name.f")
    bytes_of "$m" >> "$name.f"
    records="$records $at $(($(wc -c < "$name.f") - at))"
    separator >> "$name.f"
  done
  # shellcheck disable=SC2086  # one word per number
  index "$name" $records
}
