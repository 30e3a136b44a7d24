# Shared helpers of the plovard whole-program tests; sourced by each script.
#
# A script is run as:
#   sh SCRIPT <plovard binary> [<fixture directory> [<examples directory>]]
# It works in its own temporary directory ($run, the current directory of
# every plovard run, so that the default ./admin.txt is ours), compares
# standard output, standard error, exit status and files byte for byte, and
# exits non-zero when any case failed.
#
# Expected texts are written with printf '%b' escapes: \r \n \t, and \0ddd for
# any other byte (\0001 is 0x01, \0000 a zero byte, \0200 the byte 0x80).
set -u
plovard=$1
data=${2:-}
examples=${3:-}
case $plovard in /*) ;; *) plovard=$(pwd)/$plovard ;; esac
case $data in /* | '') ;; *) data=$(pwd)/$data ;; esac
case $examples in /* | '') ;; *) examples=$(pwd)/$examples ;; esac
TZ=UTC
LC_ALL=C
export TZ LC_ALL
work=$(mktemp -d) || exit 1
trap 'cd / && rm -rf "$work"' EXIT
run=$work/run
mkdir "$run" && cd "$run" || exit 1
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# finish: the script's exit status.
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures case(s) failed"
    exit 1
  fi
  exit 0
}

# --- Comparing bytes

# same WHAT WANT_FILE GOT_FILE: on a mismatch, the first differing line of
# both and a dump of both around the first differing byte.
same() {
  cmp -s "$2" "$3" && return 0
  fail "$1 differs"
  where=$(cmp "$2" "$3" 2>&1 | sed -n 's/.*differ: \(byte\|char\) \([0-9]*\), line \([0-9]*\).*/\2 \3/p')
  if [ -n "$where" ]; then
    byte=${where% *} line=${where#* }
    echo "  first difference at byte $byte, line $line"
    echo "  --- want line $line"; sed -n "${line}p" "$2" | head -c 512 | od -A n -c
    echo "  --- got line $line";  sed -n "${line}p" "$3" | head -c 512 | od -A n -c
    skip=$((byte > 65 ? byte - 65 : 0))
  else
    echo "  $(cmp "$2" "$3" 2>&1)"  # one file is a prefix of the other
    skip=$(($(wc -c < "$2") < $(wc -c < "$3") ? $(wc -c < "$2") : $(wc -c < "$3")))
    skip=$((skip > 64 ? skip - 64 : 0))
  fi
  echo "  --- want from byte $skip"; od -A d -c -j "$skip" -N 256 "$2"
  echo "  --- got from byte $skip";  od -A d -c -j "$skip" -N 256 "$3"
}

# The clock shows in the long stamp (transport Date: and default Date: lines)
# and in the short stamp of the masthead; both are replaced by placeholders
# of the same length. The short stamp is only taken where the masthead puts
# it, between runs of blanks, so that dates inside messages stay as they are.
day='\(Mon\|Tue\|Wed\|Thu\|Fri\|Sat\|Sun\)'
month='\(Jan\|Feb\|Mar\|Apr\|May\|Jun\|Jul\|Aug\|Sep\|Oct\|Nov\|Dec\)'
long_mask="Www, DD Mmm YYYY HH:MM:SS UTC"
short_mask="Www, DD Mmm YYYY"
mask() {
  sed -e "s/$day, [0-3][0-9] $month [0-9]\{4\} [0-2][0-9]:[0-5][0-9]:[0-6][0-9] UTC/$long_mask/g" \
      -e "s/\(   \)$day, [0-3][0-9] $month [0-9]\{4\}\(   *Volume \)/\1$short_mask\4/" "$1"
}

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

# check_file CASE WANT_FILE FILE: a digest file, the stamps masked.
check_file() {
  if [ -f "$3" ]; then same_masked "$1: $3" "$2" "$3"; else fail "$1: $3 missing"; fi
}

# snapshot: everything about $run that a run could change.
snapshot() {
  (ls -lAR --time-style=full-iso . && find . -type f -exec cksum {} +) 2>&1 | sort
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

separator() { printf '\001\001\001\001'; }

# le32 N: a signed 32-bit integer, little-endian.
le32() {
  u=$(($1 < 0 ? $1 + 4294967296 : $1))
  # shellcheck disable=SC2059  # the format is the four bytes
  printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $((u & 255)) $((u >> 8 & 255)) \
    $((u >> 16 & 255)) $((u >> 24 & 255)))"
}

# index NAME [OFFSET LENGTH]...: writes NAME.i with these records.
index() {
  file=$1.i
  shift
  : > "$file"
  while [ $# -ge 2 ]; do
    { le32 "$1"; le32 "$2"; head -c 28 /dev/zero; } >> "$file"
    shift 2
  done
}

# records_case CASE [OFFSET LENGTH]... -- WANT...: indexes 'box' with these
# records, runs the script's digest_case on it and checks the result with the
# script's $records_check function, which takes CASE WANT...
records_case() {
  case_name=$1
  shift
  records=
  while [ "$1" != -- ]; do records="$records $1 $2"; shift 2; done
  shift
  # shellcheck disable=SC2086  # one word per number
  index box $records
  digest_case "$case_name"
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

# long_line N CHAR: N copies of CHAR, no line end.
long_line() { head -c "$1" /dev/zero | tr '\0' "$2"; }
