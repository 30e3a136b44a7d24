# SPDX-License-Identifier: MIT
# Shared helpers of the plovard whole-program tests; sourced by each script.
#
# A script is run as:
#   sh SCRIPT <plovard binary> [<fixture directory> [<examples directory>]]
# It works in its own temporary directory ($run, the current directory of
# every plovard run, so that the default ./admin.txt is ours), compares
# standard output, standard error, exit status and files byte for byte, and
# exits non-zero when any case failed.
# shellcheck source-path=SCRIPTDIR source=../lib.sh
. "$(dirname "$0")/../lib.sh"
plovard=$(abs "$1")
data=${2:+$(abs "$2")}
examples=${3:+$(abs "$3")}
run=$work/run
mkdir "$run" && cd "$run" || exit 1

# same_masked WHAT WANT_FILE GOT_FILE
same_masked() {
  mask "$3" > "$work/masked"
  same "$1" "$2" "$work/masked"
}

# check CASE STATUS WANT_OUT WANT_ERR -- COMMAND [ARG...]
# Runs the command in $run; WANT_OUT and WANT_ERR are files, or '-' for
# nothing at all. Standard output is compared with the stamps masked.
check() {
  case_name=$1 want_status=$2 want_out=$3 want_err=$4
  shift 5
  [ "$want_out" = - ] && want_out=/dev/null
  [ "$want_err" = - ] && want_err=/dev/null
  "$@" > "$work/got.out" 2> "$work/got.err"
  status=$?
  [ "$status" = "$want_status" ] || fail "$case_name: exit status $status, want $want_status"
  same_masked "$case_name: standard output" "$want_out" "$work/got.out"
  same "$case_name: standard error" "$want_err" "$work/got.err"
}

# writing FILE COMMAND [ARG...]: the command with its standard output on
# FILE as the shell opens it for '>'; appending for '>>', overwriting for
# '1<>' (read and write, not emptied).
writing() { file=$1; shift; "$@" > "$file"; }
appending() { file=$1; shift; "$@" >> "$file"; }
overwriting() { file=$1; shift; "$@" 1<> "$file"; }

# check_file CASE WANT_FILE FILE: a digest file, the stamps masked.
check_file() {
  if [ -f "$3" ]; then same_masked "$1: $3" "$2" "$3"; else fail "$1: $3 missing"; fi
}

# --- Expected texts

blanks() { [ "$1" -gt 0 ] && printf "%$1s" ''; return 0; }
hyphens() { blanks "$1" | tr ' ' -; }
asterisks() { blanks "$1" | tr ' ' '*'; }

# The author notice is our own wording.
banner() {
  printf 'PLOVARD  Mail-to-Digest utility\n'
  printf 'A Corvane BBS utility\n'
  printf 'Written for Corvane sysops and archivists; free to use and to share\n\n'
}

# run_err TITLE VOLUME ISSUE MAILBOX [OUTFILE]: standard error of a run that
# opens everything.
run_err() {
  banner
  printf '%s Digest, Volume %d, Issue %d\n' "$1" "$2" "$3"
  printf 'Taking input from mailbox %s\n' "$4"
  if [ $# -ge 5 ]; then
    printf 'Sending output to %s\n' "$5"
  else
    printf 'Sending output to standard output\n'
  fi
}

transport() {
  printf 'Subject: %s Digest Vol. %d, No. %d\r\n' "$1" "$2" "$3"
  printf 'Date: %s\r\n\r\n' "$long_mask"
}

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

# --- Fixtures

# The warning of a run over an index of which $stale ("K N") says that K of
# its N records do not match box.f; nothing when $stale is empty.
stale=
stale_warning() {
  [ -z "$stale" ] && return 0
  # shellcheck disable=SC2086  # the two numbers
  set -- $stale
  printf 'warning: %d of %d index records do not match mailbox file box.f; ' "$1" "$2"
  printf 'rebuild the index with renfold\n'
}

# records_case CASE STALE [OFFSET LENGTH]... -- WANT...: indexes 'box' with
# these records, of which STALE do not match box.f, runs the script's
# digest_case on it and checks the result with the script's $records_check
# function, which takes CASE WANT...
records_case() {
  case_name=$1 stale_records=$2
  shift 2
  records= count=0
  while [ "$1" != -- ]; do records="$records $1 $2" count=$((count + 1)); shift 2; done
  shift
  # shellcheck disable=SC2086  # one word per number
  index box $records
  [ "$stale_records" = 0 ] || stale="$stale_records $count"
  digest_case "$case_name"
  stale=
  "$records_check" "$case_name" "$@"
}

# message_bytes MESSAGE: a printf '%b' text, or @FILE for a file's bytes.
message_bytes() {
  case $1 in
    @*) cat "${1#@}" ;;
    *) printf '%b' "$1" ;;
  esac
}

# mailbox NAME [MESSAGE]...: NAME.f holds the messages, each between two
# separators, and NAME.i indexes them.
mailbox() {
  name=$1
  shift
  separator > "$name.f"
  records=
  for m in "$@"; do
    at=$(wc -c < "$name.f")
    message_bytes "$m" >> "$name.f"
    records="$records $at $(($(wc -c < "$name.f") - at))"
    separator >> "$name.f"
  done
  # shellcheck disable=SC2086  # one word per number
  index "$name" $records
}

