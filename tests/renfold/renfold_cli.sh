#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs renfold as a user would and compares its messages, exit status and the
# files it leaves, byte for byte.
#
# usage: renfold_cli.sh <renfold binary> <fixture directory>
# shellcheck source-path=SCRIPTDIR source=../lib.sh
. "$(dirname "$0")/../lib.sh"
renfold=$(abs "$1")
data=$(cd "$2" && pwd)
box=$work/box   # the mailboxes; renfold runs here
mkdir "$box" || exit 1

banner() {
  printf 'RENFOLD -- Reindex a 1.65 Corvane mailbox\n'
  printf 'Written for Corvane sysops and archivists; free to use and to share\n\n'
}

# compare CASE STATUS WANT_OUT WANT_ERR [ARG...]: runs renfold in the mailbox
# directory; standard output and standard error must be the files WANT_OUT
# and WANT_ERR.
compare() {
  case_name=$1 want_status=$2 want_out=$3 want_err=$4
  shift 4
  (cd "$box" && exec "$renfold" "$@") > "$work/got.out" 2> "$work/got.err"
  status=$?
  [ "$status" = "$want_status" ] || fail "$case_name: exit status $status, want $want_status"
  same "$case_name: standard error" "$want_err" "$work/got.err"
  same "$case_name: standard output" "$want_out" "$work/got.out"
}

# check CASE STATUS MESSAGES [ARG...]: MESSAGES (with \n escapes) is what
# must follow the banner on standard error; nothing on standard output.
check() {
  case_name=$1 want_status=$2
  { banner; printf '%b' "$3"; } > "$work/want.err"
  shift 3
  compare "$case_name" "$want_status" /dev/null "$work/want.err" "$@"
}

# bare CASE STATUS WANT_OUT MESSAGES [ARG...]: as check, but without the
# banner, and standard output must be the file WANT_OUT.
bare() {
  case_name=$1 want_status=$2 want_out=$3
  printf '%b' "$4" > "$work/want.err"
  shift 4
  compare "$case_name" "$want_status" "$want_out" "$work/want.err" "$@"
}

# check_untouched CASE STATUS MESSAGES [ARG...]: as check, and the run must
# leave every file as it was and create none.
check_untouched() { leaves_alone "$1" "$box" check "$@"; }
bare_untouched() { leaves_alone "$1" "$box" bare "$@"; }

# index_is CASE FILE WANT_FILE
index_is() {
  if [ -f "$box/$2" ]; then same "$1: $2" "$3" "$box/$2"; else fail "$1: $2 missing"; fi
}

two=$data/two.f        # '\x01\x01\x01\x01A\x01\x01\x01\x01BC\x01\x01\x01\x01'
two_index=$data/two.i  # (4,1) and (9,2)
head -c 36 "$two_index" > "$work/one.i"
: > "$work/empty"
usage='usage: renfold [-q] <mailbox name>\n'

# --- Help requests and wrong argument counts: nothing is read or written.
for name in a b '?x' '?' -h -H '-?' -hx -Hx '-?x'; do
  cp "$two" "$box/$name.f" && printf 'old' > "$box/$name.i"
done
check_untouched "no argument" 1 "$usage"
check_untouched "two arguments" 1 "$usage" a b
for arg in '?x' '?' -h -H '-?' -hx -Hx '-?x' /h /H '/?'; do
  check_untouched "argument '$arg'" 1 "$usage" "$arg"
done
check_untouched "'--help' and another argument" 1 "$usage" --help a
check_untouched "an argument after -q" 1 "$usage" a -q
bare_untouched "-q alone" 1 /dev/null "$usage" -q
bare_untouched "-q and two arguments" 1 /dev/null "$usage" -q a b
bare_untouched "-q and a help request" 1 /dev/null "$usage" -q -h

# --- --help and --version as the only argument, -q before them or not:
# standard output, no banner, exit status 0.
{
  printf '%b' "$usage"
  printf '\n'
  printf 'Writes <mailbox name>.i anew from the messages in <mailbox name>.f.\n'
  printf '\n'
  printf '    -q              Quiet: only errors on standard error.\n'
  printf '    --help          This help, on standard output.\n'
  printf '    --version       The version, on standard output.\n'
} > "$work/help"
printf 'renfold (Corvane mail tools) %s\n' "$version" > "$work/version"
bare_untouched "--help" 0 "$work/help" '' --help
bare_untouched "-q --help" 0 "$work/help" '' -q --help
bare_untouched "--version" 0 "$work/version" '' --version
bare_untouched "-q --version" 0 "$work/version" '' -q --version
if posix_only "/dev/full"; then
  printf 'error writing output: No space left on device\n' > "$work/want.err"
  for arg in --help --version; do
    (cd "$box" && exec "$renfold" "$arg") > /dev/full 2> "$work/got.err"
    status=$?
    [ "$status" = 1 ] || fail "$arg into a full device: exit status $status, want 1"
    same "$arg into a full device: standard error" "$work/want.err" "$work/got.err"
  done
fi
rm -f "$box"/*

# --- Rebuilds: exit status 0 and the index made anew.
# rebuilt CASE NAME MAILBOX_BYTES_FILE WANT_INDEX_FILE
rebuilt() {
  cp "$3" "$box/$2.f"
  check "$1" 0 "reindexing $2\n" "$2"
  index_is "$1" "$2.i" "$4"
}
head -c 11 "$two" > "$work/unclosed.f"
printf 'From: a\r\n\r\nno separators here\r\n' > "$work/plain.f"
rebuilt "two messages" two "$two" "$two_index"
rebuilt "no closing separator" one "$work/unclosed.f" "$work/one.i"
rebuilt "empty mailbox file" empty "$work/empty" "$work/empty"
rebuilt "no separator" plain "$work/plain.f" "$work/empty"
rebuilt "'-x' is a mailbox name" -x "$two" "$two_index"
rebuilt "'-' is a mailbox name" - "$two" "$two_index"
head -c 200 /dev/zero | tr '\0' 'o' > "$box/stale.i"
rebuilt "a longer old index is cut" stale "$two" "$two_index"

# A first argument -q leaves out the banner and the reindexing line; the
# reports stay.
cp "$two" "$box/quiet.f"
bare "-q and a mailbox" 0 /dev/null '' -q quiet
index_is "-q and a mailbox" quiet.i "$two_index"
cp "$two" "$box/-q.f"
bare "-q and the mailbox '-q'" 0 /dev/null '' -q -q
index_is "-q and the mailbox '-q'" -q.i "$two_index"
cp "$two" "$box/--helpx.f"
check "'--helpx' is a mailbox name" 0 'reindexing --helpx\n' --helpx
index_is "'--helpx' is a mailbox name" --helpx.i "$two_index"
leaves_alone "-q and no mailbox file" "$box" \
  bare "-q and no mailbox file" 255 /dev/null "can't open mailbox file nobox.f!\n" -q nobox

# The name is used as given: no extension comes off.
cp "$two" "$box/ext.f.f" && printf 'not this' > "$box/ext.f"
check "name with an extension" 0 'reindexing ext.f\n' ext.f
index_is "name with an extension" ext.f.i "$two_index"
[ -e "$box/ext.i" ] && fail "name with an extension: ext.i created"

cp "$two" "$box/abs.f"
check "absolute name" 0 "reindexing $box/abs\n" "$box/abs"
index_is "absolute name" abs.i "$two_index"

# A name longer than Windows' 260 characters: a path of 300 for the mailbox
# file and for the index file.
long=$(cd "$box" && long_path 300 box.f) || exit 1
long=${long%.f}
cp "$two" "$box/$long.f" && printf 'old' > "$box/$long.i"
check "a path of 300 characters" 0 "reindexing $long\n" "$long"
index_is "a path of 300 characters" "$long.i" "$two_index"
rm -rf "${box:?}"/*

# A mailbox file of the largest size the index can address, all zeros.
truncate -s 2147483647 "$box/max.f"
check "largest mailbox file" 0 'reindexing max\n' max
index_is "largest mailbox file" max.i "$work/empty"
rm -f "$box"/*

# --- Failures before the index file is opened leave it as it was.
printf 'old' > "$box/nobox.i"
check_untouched "missing mailbox file, old index" 255 \
  "reindexing nobox\ncan't open mailbox file nobox.f!\n" nobox
check_untouched "missing mailbox file, no index" 255 \
  "reindexing gone\ncan't open mailbox file gone.f!\n" gone

# '/h' and the like are help only on their own; longer, they are paths.
absent=/hx-renfold-absent-$$
for arg in "$absent" "/Hx-renfold-absent-$$" "/?x-renfold-absent-$$"; do
  if [ -e "$arg.f" ] || [ -e "$arg.i" ]; then
    echo "skip: $arg.f or $arg.i exists"
    continue
  fi
  check_untouched "path '$arg'" 255 "reindexing $arg\ncan't open mailbox file $arg.f!\n" "$arg"
  [ -e "$arg.i" ] && { fail "path '$arg': $arg.i created"; rm -f "$arg.i"; }
done

# Too large for the index's signed 32-bit positions, decided by the size alone.
truncate -s 3G "$box/big.f" && printf 'old' > "$box/big.i"
truncate -s 2147483648 "$box/edge.f"
check_untouched "3 GiB mailbox file" 255 \
  "reindexing big\nmailbox file big.f is too large to index!\n" big
check_untouched "mailbox file one byte too large" 255 \
  "reindexing edge\nmailbox file edge.f is too large to index!\n" edge
rm -f "$box"/*

# --- Failures with the index file.
cp "$two" "$box/dir.f" && mkdir "$box/dir.i"
check "index file is a directory" 255 \
  "reindexing dir\ncan't open mailbox index file dir.i!\n" dir

# An index file that is the mailbox file under another name is refused
# before anything is written: both names keep the mailbox's bytes.
# same_file_case CASE NAME: NAME.i is already a link to NAME.f.
same_file_case() {
  check_untouched "$1" 255 "reindexing $2\nmailbox index file $2.i is the mailbox file!\n" "$2"
  index_is "$1" "$2.f" "$two"
  index_is "$1" "$2.i" "$two"
}
cp "$two" "$box/hard.f" && ln "$box/hard.f" "$box/hard.i"
same_file_case "index file is the mailbox file by a hard link" hard
cp "$two" "$box/soft.f" && ln -s soft.f "$box/soft.i"
same_file_case "index file is the mailbox file by a symbolic link" soft
cp "$two" "$box/other.f" && ln -s "$box/other.f" "$box/up.f" && ln -s other.f "$box/up.i"
same_file_case "mailbox and index file both links to one file" up
rm -f "$box"/*

if posix_only "/dev/full"; then
  if [ -w /dev/full ]; then
    cp "$two" "$box/full.f" && ln -s /dev/full "$box/full.i"
    check "full disk" 255 "reindexing full\nerror writing mailbox index file!\n" full
  else
    echo "skip: no /dev/full"
  fi
fi

# An index larger than the disk: 600 empty messages, 21600 bytes of records.
if full_fs "$box/full.d"; then
  for _ in $(seq 600); do separator; done > "$box/full.d/many.f"
  separator >> "$box/full.d/many.f"
  check "index file on a full disk" 255 \
    "reindexing full.d/many\nerror writing mailbox index file!\n" full.d/many
fi

# --- Read errors. A directory opens for reading on POSIX systems but cannot
# be read; on Windows it does not open as a file, and the index stays as it
# was. Reading this process's own memory at offset 0 fails with an I/O error.
mkdir "$box/folder.f" && printf 'old' > "$box/folder.i"
if [ "$on_windows" = 1 ]; then
  check_untouched "mailbox file is a directory" 255 \
    "reindexing folder\ncan't open mailbox file folder.f!\n" folder
else
  check "mailbox file is a directory" 255 \
    "reindexing folder\nerror reading mailbox file folder.f!\n" folder
  index_is "mailbox file is a directory" folder.i "$work/empty"
fi
if posix_only "reading /proc/self/mem"; then
  if ! cat /proc/self/mem > /dev/null 2>&1 && [ -e /proc/self/mem ]; then
    ln -s /proc/self/mem "$box/mem.f"
    check "unreadable mailbox file" 255 \
      "reindexing mem\nerror reading mailbox file mem.f!\n" mem
    index_is "unreadable mailbox file" mem.i "$work/empty"
  else
    echo "skip: /proc/self/mem cannot stand in for an unreadable file"
  fi
fi

finish "all renfold runs as expected"
