# SPDX-License-Identifier: MIT
# Shared by every whole-program test script (tests/cli, tests/renfold,
# tests/fault); sourced, never run. It makes a scratch directory $work,
# removed at the end, and gives the scripts one way to count failures, to
# compare bytes, to see what a run changed and to write mailbox fixtures.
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
      set -- "$@" ! -path "./$1"
      shift
      n=$((n - 1))
    done
    find . -mindepth 1 "$@" -printf '%p %y %m %n %u %g %s %T@ %l\n'
    find . -mindepth 1 "$@" -type f -size -100M -exec cksum {} +
  ) 2>&1 | sort
}

# leaves_alone WHAT DIR COMMAND [ARG...]: runs the command, which must leave
# DIR as it was.
leaves_alone() {
  what=$1 dir=$2
  shift 2
  snapshot "$dir" > "$work/before"
  "$@"
  snapshot "$dir" > "$work/after"
  same "$what: the directory" "$work/before" "$work/after"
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
