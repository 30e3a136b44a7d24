#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs renfold as a user would and compares its messages, exit status and the
# files it leaves, byte for byte. The expected texts kept as files are in
# the fixture directory.
#
# usage: renfold_cli.sh <renfold binary> <fixture directory>
# shellcheck source-path=SCRIPTDIR source=../lib.sh
. "$(dirname "$0")/../lib.sh"
renfold=$(abs "$1")
data=$(cd "$2" && pwd)
box=$work/box   # the mailboxes; renfold runs here
mkdir "$box" && cd "$box" || exit 1

two=$data/two.f        # '\x01\x01\x01\x01A\x01\x01\x01\x01BC\x01\x01\x01\x01'
two_index=@$data/two.i  # (4,1) and (9,2)
head -c 36 "$data/two.i" > "$work/one.i"
usage='usage: renfold [-q] <mailbox name>\n'
refused=$renfold_banner$usage

# --- Help requests and wrong argument counts: nothing is read or written.
for name in a b '?x' '?' -h -H '-?' -hx -Hx '-?x'; do
  cp "$two" "./$name.f" && printf 'old' > "./$name.i"
done
run "no argument" 1 '' "$refused" -k -- "$renfold"
run "two arguments" 1 '' "$refused" -k -- "$renfold" a b
for arg in '?x' '?' -h -H '-?' -hx -Hx '-?x' /h /H '/?'; do
  run "argument '$arg'" 1 '' "$refused" -k -- "$renfold" "$arg"
done
run "'--help' and another argument" 1 '' "$refused" -k -- "$renfold" --help a
run "an argument after -q" 1 '' "$refused" -k -- "$renfold" a -q
run "-q alone" 1 '' "$usage" -k -- "$renfold" -q
run "-q and two arguments" 1 '' "$usage" -k -- "$renfold" -q a b
run "-q and a help request" 1 '' "$usage" -k -- "$renfold" -q -h

# --- --help and --version as the only argument, -q before them or not:
# standard output, no banner, exit status 0.
help=@$data/help.txt
version_line="renfold (Corvane mail tools) $version\\n"
run "--help" 0 "$help" '' -k -- "$renfold" --help
run "-q --help" 0 "$help" '' -k -- "$renfold" -q --help
run "--version" 0 "$version_line" '' -k -- "$renfold" --version
run "-q --version" 0 "$version_line" '' -k -- "$renfold" -q --version
if posix_only "/dev/full"; then
  for arg in --help --version; do
    run "$arg into a full device" 1 '' 'error writing output: No space left on device\n' -- \
      writing /dev/full "$renfold" "$arg"
  done
fi
rm -f ./*

# --- Rebuilds: exit status 0 and the index made anew.
# rebuilt CASE NAME MAILBOX_FILE WANT_INDEX: WANT_INDEX a text as bytes_of
# takes it.
rebuilt() {
  cp "$3" "./$2.f"
  run "$1" 0 '' "${renfold_banner}reindexing $2\\n" -f "$2.i" "$4" -- "$renfold" "$2"
}
head -c 11 "$two" > "$work/unclosed.f"
printf 'From: a\r\n\r\nno separators here\r\n' > "$work/plain.f"
: > "$work/empty"
rebuilt "two messages" two "$two" "$two_index"
rebuilt "no closing separator" one "$work/unclosed.f" "@$work/one.i"
rebuilt "empty mailbox file" empty "$work/empty" ''
rebuilt "no separator" plain "$work/plain.f" ''
rebuilt "'-x' is a mailbox name" -x "$two" "$two_index"
rebuilt "'-' is a mailbox name" - "$two" "$two_index"
long_line 200 o > stale.i
rebuilt "a longer old index is cut" stale "$two" "$two_index"

# A first argument -q leaves out the banner and the reindexing line; the
# reports stay.
cp "$two" quiet.f
run "-q and a mailbox" 0 '' '' -f quiet.i "$two_index" -- "$renfold" -q quiet
cp "$two" ./-q.f
run "-q and the mailbox '-q'" 0 '' '' -f ./-q.i "$two_index" -- "$renfold" -q -q
cp "$two" ./--helpx.f
run "'--helpx' is a mailbox name" 0 '' "${renfold_banner}reindexing --helpx\\n" \
  -f ./--helpx.i "$two_index" -- "$renfold" --helpx
run "-q and no mailbox file" 255 '' "can't open mailbox file nobox.f!\\n" -k -- "$renfold" -q nobox

# The name is used as given: no extension comes off, and no ext.i is made.
cp "$two" ext.f.f && printf 'not this' > ext.f
run "name with an extension" 0 '' "${renfold_banner}reindexing ext.f\\n" \
  -k -f ext.f.i "$two_index" -- "$renfold" ext.f

cp "$two" abs.f
run "absolute name" 0 '' "${renfold_banner}reindexing $box/abs\\n" \
  -f abs.i "$two_index" -- "$renfold" "$box/abs"

# A name longer than Windows' 260 characters: a path of 300 for the mailbox
# file and for the index file.
long=$(long_path 300 box.f) || exit 1
long=${long%.f}
cp "$two" "$long.f" && printf 'old' > "$long.i"
run "a path of 300 characters" 0 '' "${renfold_banner}reindexing $long\\n" \
  -f "$long.i" "$two_index" -- "$renfold" "$long"
rm -rf ./*

# The index is replaced whole: a new file beside it, renamed over it, with
# the old one's permission bits; a symbolic link named as the index stays,
# and what it leads to is replaced; a device is written in place.
cp "$two" kept.f && printf 'old' > kept.i
run "an index replaced" 0 '' "${renfold_banner}reindexing kept\\n" \
  -f kept.i "$two_index" -- "$renfold" kept
[ "$(ls)" = "$(printf 'kept.f\nkept.i')" ] || fail "an index replaced: $(ls)"
if posix_only "permission bits and symbolic links"; then
  printf 'old' > kept.i && chmod 604 kept.i
  run "permission bits kept" 0 '' "${renfold_banner}reindexing kept\\n" \
    -f kept.i "$two_index" -- "$renfold" kept
  [ "$(stat -c %a kept.i)" = 604 ] || fail "permission bits kept: $(stat -c %a kept.i)"
  rm kept.i
  run "a new index gets the umask's bits" 0 '' "${renfold_banner}reindexing kept\\n" \
    -f kept.i "$two_index" -- sh -c 'umask 027 && exec "$0" "$@"' "$renfold" kept
  [ "$(stat -c %a kept.i)" = 640 ] || fail "a new index: $(stat -c %a kept.i)"
  mkdir store && printf 'old' > store/real.i && ln -s store/real.i linked.i && cp "$two" linked.f
  run "a symbolic link named as the index" 0 '' "${renfold_banner}reindexing linked\\n" \
    -f store/real.i "$two_index" -- "$renfold" linked
  [ -L linked.i ] || fail "a symbolic link named as the index: the link is gone"
  [ "$(ls store)" = real.i ] || fail "a symbolic link named as the index: $(ls store)"
  ln -s /dev/null null.i && cp "$two" null.f
  run "an index that is the null device" 0 '' "${renfold_banner}reindexing null\\n" -- \
    "$renfold" null
  [ -L null.i ] && [ -c /dev/null ] || fail "an index that is the null device: replaced"
fi
rm -rf ./*

# A mailbox file of the largest size the index can address, all zeros.
truncate -s 2147483647 max.f
run "largest mailbox file" 0 '' "${renfold_banner}reindexing max\\n" -f max.i '' -- "$renfold" max
rm -f ./*

# --- Failures before the index file is opened leave it as it was.
printf 'old' > nobox.i
run "missing mailbox file, old index" 255 '' \
  "${renfold_banner}reindexing nobox\\ncan't open mailbox file nobox.f!\\n" -k -- "$renfold" nobox
run "missing mailbox file, no index" 255 '' \
  "${renfold_banner}reindexing gone\\ncan't open mailbox file gone.f!\\n" -k -- "$renfold" gone

# '/h' and the like are help only on their own; longer, they are paths.
absent=/hx-renfold-absent-$$
for arg in "$absent" "/Hx-renfold-absent-$$" "/?x-renfold-absent-$$"; do
  if [ -e "$arg.f" ] || [ -e "$arg.i" ]; then
    echo "skip: $arg.f or $arg.i exists"
    continue
  fi
  run "path '$arg'" 255 '' "${renfold_banner}reindexing $arg\\ncan't open mailbox file $arg.f!\\n" \
    -k -- "$renfold" "$arg"
  [ -e "$arg.i" ] && { fail "path '$arg': $arg.i created"; rm -f "$arg.i"; }
done

# Too large for the index's signed 32-bit positions, decided by the size alone.
truncate -s 3G big.f && printf 'old' > big.i
truncate -s 2147483648 edge.f
run "3 GiB mailbox file" 255 '' \
  "${renfold_banner}reindexing big\\nmailbox file big.f is too large to index!\\n" -k -- "$renfold" big
run "mailbox file one byte too large" 255 '' \
  "${renfold_banner}reindexing edge\\nmailbox file edge.f is too large to index!\\n" -k -- \
  "$renfold" edge
rm -f ./*

# --- Failures with the index file.
cp "$two" dir.f && mkdir dir.i
run "index file is a directory" 255 '' \
  "${renfold_banner}reindexing dir\\ncan't open mailbox index file dir.i!\\n" -- "$renfold" dir

# An index file that is the mailbox file under another name is refused
# before anything is written: every file, both names too, stays as it was.
# same_file_case CASE NAME: NAME.i is already a link to NAME.f.
same_file_case() {
  run "$1" 255 '' "${renfold_banner}reindexing $2\\nmailbox index file $2.i is the mailbox file!\\n" \
    -k -- "$renfold" "$2"
}
cp "$two" hard.f && ln hard.f hard.i
same_file_case "index file is the mailbox file by a hard link" hard
cp "$two" soft.f && ln -s soft.f soft.i
same_file_case "index file is the mailbox file by a symbolic link" soft
cp "$two" other.f && ln -s "$box/other.f" up.f && ln -s other.f up.i
same_file_case "mailbox and index file both links to one file" up
rm -rf ./*

if posix_only "/dev/full"; then
  if [ -w /dev/full ]; then
    cp "$two" full.f && ln -s /dev/full full.i
    run "full disk" 255 '' \
      "${renfold_banner}reindexing full\\nerror writing mailbox index file!\\n" -- "$renfold" full
  else
    echo "skip: no /dev/full"
  fi
fi

# An index larger than the disk: 600 empty messages, 21600 bytes of records.
# The old index stays whole, and nothing is left beside it.
if full_fs "$box/full.d"; then
  for _ in $(seq 600); do separator; done > full.d/many.f
  separator >> full.d/many.f
  printf 'old' > full.d/many.i
  run "index file on a full disk" 255 '' \
    "${renfold_banner}reindexing full.d/many\\nerror writing mailbox index file!\\n" \
    -f full.d/many.i old -- "$renfold" full.d/many
  [ "$(ls full.d)" = "$(printf 'many.f\nmany.i')" ] || fail "index file on a full disk: $(ls full.d)"
fi

# --- Read errors. A directory opens for reading on POSIX systems but cannot
# be read; on Windows it does not open as a file. Either way the index stays
# as it was. Reading this process's own memory at offset 0 would fail with
# an I/O error, but the file says it has no bytes, and a mailbox file is
# read only up to the size it had when opened: none is read, and the index
# is empty.
mkdir folder.f && printf 'old' > folder.i
if [ "$on_windows" = 1 ]; then
  run "mailbox file is a directory" 255 '' \
    "${renfold_banner}reindexing folder\\ncan't open mailbox file folder.f!\\n" -k -- \
    "$renfold" folder
else
  run "mailbox file is a directory" 255 '' \
    "${renfold_banner}reindexing folder\\nerror reading mailbox file folder.f!\\n" -k -- \
    "$renfold" folder
fi
if posix_only "reading /proc/self/mem"; then
  if ! cat /proc/self/mem > /dev/null 2>&1 && [ -e /proc/self/mem ]; then
    ln -s /proc/self/mem mem.f
    run "unreadable mailbox file of no size" 0 '' "${renfold_banner}reindexing mem\\n" \
      -f mem.i '' -- "$renfold" mem
    rm -f mem.f mem.i
  else
    echo "skip: /proc/self/mem cannot stand in for an unreadable file"
  fi
fi

finish "all renfold runs as expected"
