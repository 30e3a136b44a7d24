# SPDX-License-Identifier: MIT
# Shared by every whole-program test script (tests/cli, tests/renfold,
# tests/fault); sourced, never run. It makes a scratch directory $work,
# removed at the end, and gives the scripts one way to run a case and count
# its failures, to compare bytes, to write mailbox fixtures and to spell what
# both programs say. The helpers keep their files in $work itself; the
# scripts run their cases in a directory below it.
#
# Expected texts are written with printf '%b' escapes: \r \n \t, and \0ddd for
# any other byte (\0001 is 0x01, \0000 a zero byte, \0200 the byte 0x80).
set -u
# shellcheck source-path=SCRIPTDIR source=target_system.sh
. "$(dirname "$0")/../target_system.sh"
TZ=$stamp_tz
LC_ALL=C
export TZ LC_ALL
# The project's version, which --version tells; the build gives it.
version=${CORVANE_VERSION:?"the project's version, set by the build"}
work=$(mktemp -d) || exit 1
trap 'cd / && rm -rf "$work"' EXIT
failures=0
nl='
'

# abs PATH: PATH made absolute against the current directory.
abs() { case $1 in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac; }

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# finish [MESSAGE]: the script's exit status; MESSAGE is said when all passed.
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures case(s) failed"
    exit 1
  fi
  [ $# -eq 0 ] || echo "$1"
  exit 0
}

# --- Running a case

# run CASE STATUS OUT ERR [OPTION]... -- COMMAND [ARG...]
# Runs the command in the current directory with the null device on its
# standard input; it must end with exit status STATUS, OUT on standard output
# and ERR on standard error. OUT, ERR and the WANTs of -f are texts as
# bytes_of takes them: printf '%b' escapes ('' for nothing), or @FILE for the
# bytes of FILE. Standard output and files are compared with the clock's
# stamps masked (mask, below): plovard writes them there, and no other bytes
# look like them. Options:
#   -f FILE WANT  afterwards FILE holds WANT
#   -k            the run leaves the current directory as it was, but for the
#                 files of -f
#   -c NAME       as -k, and the entry NAME may change too (its bytes are
#                 looked at otherwise, or do not matter)
# A failure names the case, says what differs with a dump of the first
# difference, and shows the command. Standard output and standard error are
# left in $work/got.out and $work/got.err as the command wrote them.
run() {
  run_case=$1 run_status=$2 run_out=$3 run_err=$4
  shift 4
  run_files= run_keep=no run_except= run_failures=$failures
  while [ "$1" != -- ]; do
    case $1 in
      -f) run_files=$run_files$2$nl$3$nl run_except=$run_except$2$nl; shift 3 ;;
      -k) run_keep=yes; shift ;;
      -c) run_keep=yes run_except=$run_except$2$nl; shift 2 ;;
      *) echo "run: $run_case: unknown option $1" >&2; exit 2 ;;
    esac
  done
  shift
  [ "$run_keep" = no ] || keep_snapshot > "$work/before"
  "$@" < /dev/null > "$work/got.out" 2> "$work/got.err"
  status=$?
  [ "$status" = "$run_status" ] || fail "$run_case: exit status $status, want $run_status"
  mask "$work/got.out" > "$work/got.masked"
  expect "$run_case: standard output" "$run_out" "$work/got.masked"
  expect "$run_case: standard error" "$run_err" "$work/got.err"
  while IFS= read -r run_file && IFS= read -r run_want; do
    # A name that starts with '-' is no option to the tools.
    case $run_file in /* | ./*) run_path=$run_file ;; *) run_path=./$run_file ;; esac
    if [ -f "$run_path" ]; then
      mask "$run_path" > "$work/got.file"
      expect "$run_case: $run_file" "$run_want" "$work/got.file"
    else
      fail "$run_case: $run_file missing"
    fi
  done << EOF
$run_files
EOF
  if [ "$run_keep" = yes ]; then
    keep_snapshot > "$work/after"
    cmp -s "$work/before" "$work/after" || {
      fail "$run_case: the directory changed (< before, > after)"
      diff "$work/before" "$work/after" | sed -n 's/^[<>]/  &/p'
    }
  fi
  [ "$failures" = "$run_failures" ] || { printf '  the run:'; printf " '%s'" "$@"; echo; }
}

# keep_snapshot: the snapshot of the current directory without the entries
# that run's case may change, one a line in $run_except.
keep_snapshot() {
  IFS=$nl
  set -f
  # shellcheck disable=SC2086  # one word per line
  set -- $run_except
  set +f
  unset IFS
  snapshot . "$@"
}

# The command of a run with one of its standard streams set as the shell
# sets it: 'writing FILE' for '> FILE', 'appending FILE' for '>> FILE',
# 'overwriting FILE' for '1<> FILE' (read and write, not emptied), 'closing
# STREAM' for STREAM '<&-', '>&-' or '2>&-'.
writing() { file=$1; shift; "$@" > "$file"; }
appending() { file=$1; shift; "$@" >> "$file"; }
overwriting() { file=$1; shift; "$@" 1<> "$file"; }
# unfaked COMMAND [ARG...]: COMMAND without the library that a faked clock
# (tests/clock) preloads, for the cases whose point is the process itself
# rather than the clock: the library holds a descriptor in every process it
# is loaded into, needs address space of its own, and shares a semaphore with
# the other processes of the run, which a process stopped while it holds it
# would keep from all of them.
unfaked() {
  (
    [ -z "${FAKETIME:-}" ] || unset LD_PRELOAD
    exec "$@"
  )
}

# A closed stream's command runs unfaked: the library's descriptor would take
# the closed stream's place.
closing() {
  stream=$1
  shift
  (
    [ -z "${FAKETIME:-}" ] || unset LD_PRELOAD
    case $stream in
      '<&-') "$@" <&- ;;
      '>&-') "$@" >&- ;;
      '2>&-') "$@" 2>&- ;;
      *) echo "closing: no stream $stream" >&2; exit 2 ;;
    esac
  )
}

# emptied_env VAR=VALUE... COMMAND [ARG...]: COMMAND in an environment of
# only these variables, as cron starts a job, but for the settings of a faked
# clock (tests/clock), so that it keeps the clock of the run.
emptied_env() {
  env -i ${LD_PRELOAD+"LD_PRELOAD=$LD_PRELOAD"} ${FAKETIME+"FAKETIME=$FAKETIME"} \
    ${FAKETIME_SHARED+"FAKETIME_SHARED=$FAKETIME_SHARED"} \
    ${FAKETIME_DONT_FAKE_MONOTONIC+"FAKETIME_DONT_FAKE_MONOTONIC=$FAKETIME_DONT_FAKE_MONOTONIC"} "$@"
}

# bounded COMMAND [ARG...]: the command, ended after 20 s (SIGTERM, then
# SIGKILL 5 s later) with timeout(1)'s status 124, which no case expects: a
# run that waits for an input that never comes fails its case instead of
# stalling the suite.
bounded() { timeout -k 5 20 "$@"; }

# bounded_wait PID: waits for the background process PID as wait does, but
# at most 20 s: one still there then (stopped or not) is killed by SIGKILL,
# and the status is 124, as timeout(1) gives it.
bounded_wait() {
  rm -f "$work/overdue"
  (
    ticks=0
    while [ "$ticks" -lt 400 ]; do
      sleep 0.05
      ticks=$((ticks + 1))
    done
    kill -s KILL "$1" 2> /dev/null && : > "$work/overdue"
  ) > /dev/null 2>&1 &
  bounded_watchdog=$!
  wait "$1"
  bounded_status=$?
  kill "$bounded_watchdog" 2> /dev/null
  wait "$bounded_watchdog" 2> /dev/null
  [ ! -e "$work/overdue" ] || bounded_status=124
  return "$bounded_status"
}

# --- Comparing bytes

# bytes_of TEXT: TEXT as printf '%b' gives it, or for @FILE the bytes of FILE.
bytes_of() {
  case $1 in
    @*) cat "${1#@}" ;;
    *) printf '%b' "$1" ;;
  esac
}

# literal TEXT: TEXT as a printf '%b' text that gives it back unchanged, for
# names with backslashes inside expected texts.
literal() {
  case $1 in
    *\\*) printf '%s' "$1" | sed 's/\\/\\\\/g' ;;
    *) printf '%s' "$1" ;;
  esac
}

# expect WHAT WANT GOT_FILE: GOT_FILE holds WANT, a text as bytes_of takes it.
# With UPDATE_GOLDEN=1 a WANT that is a file of the script's test data
# ($data) is first rewritten from GOT_FILE: that is how the expected texts
# kept there are made anew.
expect() {
  case $2 in
    @*) want_file=${2#@} ;;
    *) want_file=$work/want; printf '%b' "$2" > "$want_file" ;;
  esac
  if [ "${UPDATE_GOLDEN:-}" = 1 ] && [ -n "${data:-}" ]; then
    case $want_file in
      "$data"/*) cmp -s "$want_file" "$3" || { cp "$3" "$want_file" && echo "rewrote $want_file"; } ;;
    esac
  fi
  same "$1" "$want_file" "$3" && return 0
  case $2 in @*) echo "  want: $want_file" ;; esac
  return 1
}

# same WHAT WANT_FILE GOT_FILE: on a mismatch, the first differing line of
# both and a dump of both, as characters and in hex, from just before the
# first differing byte.
same() {
  cmp -s "$2" "$3" && return 0
  fail "$1 differs"
  where=$(cmp "$2" "$3" 2>&1 | sed -n 's/.*differ: \(byte\|char\) \([0-9]*\), line \([0-9]*\).*/\2 \3/p')
  if [ -n "$where" ]; then
    byte=${where% *} line=${where#* }
    echo "  first difference at byte $byte, line $line"
    echo "  --- want line $line"; sed -n "${line}p" "$2" | head -c 512 | od -A n -c
    echo "  --- got line $line";  sed -n "${line}p" "$3" | head -c 512 | od -A n -c
    skip=$((byte > 33 ? byte - 33 : 0))
  else
    echo "  $(cmp "$2" "$3" 2>&1)"  # one file is a prefix of the other
    skip=$(($(wc -c < "$2") < $(wc -c < "$3") ? $(wc -c < "$2") : $(wc -c < "$3")))
    skip=$((skip > 32 ? skip - 32 : 0))
  fi
  echo "  --- want from byte $skip"; od -A d -c -t x1 -j "$skip" -N 96 "$2"
  echo "  --- got from byte $skip";  od -A d -c -t x1 -j "$skip" -N 96 "$3"
}

# snapshot DIR [NAME...]: everything about DIR and what is in it that a run
# could change, but for the entries NAME... (paths relative to DIR): each
# entry's type, mode, link count, owner, group, size, time and link target,
# and the checksum of each regular file under 100 MiB (larger ones are
# sparse files that would take too long to read; their size and time tell a
# change).
snapshot() {
  (
    cd "$1" || exit 1
    shift
    n=$#
    while [ "$n" -gt 0 ]; do
      set -- "$@" ! -path "./${1#./}"
      shift
      n=$((n - 1))
    done
    find . -mindepth 1 "$@" -printf '%p %y %m %n %u %g %s %T@ %l\n'
    find . -mindepth 1 "$@" -type f -size -100M -exec cksum {} +
  ) 2>&1 | sort
}

# The clock shows in plovard's long stamp (transport Date: and default Date:
# lines) and in the short stamp of the masthead; both are replaced by
# placeholders (the long stamp's zone, which target_system.sh pins, by
# "UTC"). The short stamp is only taken where the masthead puts it, between
# runs of blanks, so that dates inside messages stay as they are.
day='\(Mon\|Tue\|Wed\|Thu\|Fri\|Sat\|Sun\)'
month='\(Jan\|Feb\|Mar\|Apr\|May\|Jun\|Jul\|Aug\|Sep\|Oct\|Nov\|Dec\)'
long_mask="Www, DD Mmm YYYY HH:MM:SS UTC"
short_mask="Www, DD Mmm YYYY"
# mask FILE [ZONE]: ZONE is the long stamp's, $stamp_zone unless given.
mask() {
  sed -e "s/$day, [0-3][0-9] $month [0-9]\{4\} [0-2][0-9]:[0-5][0-9]:[0-6][0-9] ${2:-$stamp_zone}/$long_mask/g" \
      -e "s/\(   \)$day, [0-3][0-9] $month [0-9]\{4\}\(   *Volume \)/\1$short_mask\4/" "$1"
}

# --- What the programs say, as printf '%b' texts

# The author notices are our own wording.
plovard_banner='PLOVARD  Mail-to-Digest utility\nA Corvane BBS utility\n'
plovard_banner=$plovard_banner'Written for Corvane sysops and archivists; free to use and to share\n\n'
renfold_banner='RENFOLD -- Reindex a 1.65 Corvane mailbox\n'
renfold_banner=$renfold_banner'Written for Corvane sysops and archivists; free to use and to share\n\n'

# status_lines TITLE VOLUME ISSUE [MAILBOX [OUTFILE]]: plovard's standard
# error up to its first report: the banner and the digest's name, and once
# the inputs and the output are open the mailbox and where the digest goes
# (standard output when OUTFILE is not given).
status_lines() {
  printf '%s%s Digest, Volume %d, Issue %d\\n' "$plovard_banner" "$(literal "$1")" "$2" "$3"
  [ $# -ge 4 ] || return 0
  printf 'Taking input from mailbox %s\\n' "$(literal "$4")"
  if [ $# -ge 5 ]; then
    printf 'Sending output to %s\\n' "$(literal "$5")"
  else
    printf 'Sending output to standard output\\n'
  fi
}

# mismatch_warning K N MAILBOX_FILE: what plovard says after a digest from an
# index of which K of its N records do not match MAILBOX_FILE.
mismatch_warning() {
  printf 'warning: %d of %d index records do not match mailbox file %s; ' "$1" "$2" "$(literal "$3")"
  printf 'rebuild the index with renfold\\n'
}

# unindexed_warning K FILE: the warning after a digest that K messages of
# the mailbox file FILE are in no record.
unindexed_warning() {
  printf 'warning: %d messages in mailbox file %s are not in the index; ' "$1" "$(literal "$2")"
  printf 'rebuild the index with renfold\\n'
}

# transport TITLE VOLUME ISSUE: the lines before a digest on standard output.
transport() {
  printf 'Subject: %s Digest Vol. %d, No. %d\r\n' "$1" "$2" "$3"
  printf 'Date: %s\r\n\r\n' "$long_mask"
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

# record OFFSET LENGTH: one index record, the two numbers then 28 zero bytes.
record_size=36
record() {
  le32 "$1"
  le32 "$2"
  head -c 28 /dev/zero
}

# index NAME [OFFSET LENGTH]...: writes NAME.i with these records.
index() {
  file=$1.i
  shift
  : > "$file"
  while [ $# -ge 2 ]; do
    record "$1" "$2" >> "$file"
    shift 2
  done
}

# long_line N CHAR: N copies of CHAR, no line end.
long_line() { head -c "$1" /dev/zero | tr '\0' "$2"; }

# new_file_made PID: the running program PID has made the new file of a
# replacement in the current directory: named beside its target, or (Linux)
# unnamed, which only its descriptor shows.
new_file_made() {
  ls ./*.new > /dev/null 2>&1 && return 0
  for fd in /proc/"$1"/fd/*; do
    case $(readlink "$fd" 2> /dev/null) in "$PWD/#"*" (deleted)") return 0 ;; esac
  done
  return 1
}

# full_fs DIR: a file system of 16 KiB mounted on DIR (made here), so that
# what is written there meets a full disk as a disk file: /dev/full is a
# device, which Windows programs under wine see otherwise. Unmounted at the
# end. Only the superuser can mount one; false otherwise, saying so.
full_fs() {
  mkdir -p "$1" || return 1
  if [ "$(id -u)" != 0 ] || ! mount -t tmpfs -o size=16k corvane-full "$1" 2> /dev/null; then
    echo "skip: no small file system to fill (mounting one needs the superuser)"
    return 1
  fi
  # shellcheck disable=SC2064  # the directories are known now
  trap "umount '$1'; cd / && rm -rf '$work'" EXIT
  trap 'exit 1' HUP INT TERM
}

# long_path LENGTH NAME: a relative path of exactly LENGTH characters that
# ends in /NAME, with its directories made; each directory's name is short
# enough for any file system. LENGTH less the length of NAME is at least 2.
long_path() {
  left=$(($1 - ${#2})) dirs=
  while [ "$left" -gt 100 ]; do
    dirs=$dirs$(long_line 79 d)/
    left=$((left - 80))
  done
  dirs=$dirs$(long_line $((left - 1)) d)/
  mkdir -p "$dirs" && echo "$dirs$2"
}
