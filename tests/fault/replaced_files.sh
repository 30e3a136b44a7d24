#!/bin/sh
# SPDX-License-Identifier: MIT
# Files replaced whole, as a live board needs them: a run ended from
# outside leaves nothing behind and says so by its status (under wine a
# Ctrl+C too), and one that ignores the signal goes on; a renfold replaces
# the index that a plovard is reading; the replaced files keep their owner,
# group and bits when root runs the job; names of any length are replaced;
# a file size limit is a write error like any other; on Windows what a
# killed run left beside a target is removed by the next run.
#   replaced_files.sh <plovard> <renfold>
# shellcheck source-path=SCRIPTDIR source=../lib.sh
. "$(dirname "$0")/../lib.sh"
plovard=$(abs "$1")
renfold=$(abs "$2")
mkdir "$work/run" && cd "$work/run" || exit 1

# listing: the directory's files and their checksums, one a line.
listing() {
  for f in * .*; do
    [ -f "$f" ] && printf '%s %s\n' "$f" "$(cksum < "$f")"
  done
}
# unchanged CASE: the directory is as "$work/before" has it.
unchanged() {
  listing > "$work/after"
  cmp -s "$work/before" "$work/after" || {
    fail "$1: the directory changed (< before, > after)"
    diff "$work/before" "$work/after" | sed -n 's/^[<>]/  &/p'
  }
}

{
  separator
  printf 'Subject: one\r\n\r\nbody\r\n'
  separator
  printf 'Subject: two\r\n\r\nb\r\n'
  separator
} > box.f
"$renfold" -q box || exit 1
cp box.i "$work/index"

# --- A run held at a write to standard error once it has made its new
# file: its standard error is a pipe that the test has filled so far that
# the run's next status line no longer fits, and drains to let it go on. (A
# FIFO as an input holds a run on Linux, but wine's programs do not wait on
# one.)

# How many bytes a pipe takes before its writer waits: writes of a byte
# fill every page of it.
mkfifo "$work/probe" && exec 4<> "$work/probe"
capacity=$(dd if=/dev/zero bs=1 count=4194305 oflag=nonblock 2>&1 >&4 |
  sed -n 's/^\([0-9]*\) bytes.*/\1/p')
exec 4>&-
[ "${capacity:-0}" -gt 0 ] || { fail "a pipe's capacity cannot be told"; finish; }

# held ROOM COMMAND...: starts COMMAND in the background, with the signals'
# defaults (which a script's background commands do not have) and its
# standard error into a pipe with ROOM bytes left, so that it waits at its
# first write that does not fit; sets pid. Then waits, at most 20 s, until
# it has made the new file of a replacement.
held() {
  room=$1
  shift
  rm -f "$work/stderr" && mkfifo "$work/stderr"
  exec 3<> "$work/stderr"
  head -c $((capacity - room)) /dev/zero >&3
  env --default-signal "$@" 2>&3 &
  pid=$!
  waited=0
  until new_file_made "$pid"; do
    [ "$waited" -lt 200 ] || { fail "no new file after 20 s: $*"; break; }
    sleep 0.1
    waited=$((waited + 1))
  done
}
# release: drains the pipe of the held command, which goes on, and waits
# for it, at most a minute; sets status.
release() {
  timeout 60 cat <&3 > /dev/null &
  drain=$!
  waited=0
  while kill -0 "$pid" 2> /dev/null; do
    [ "$waited" -lt 600 ] || { fail "the held run did not end within a minute"; kill -9 "$pid"; }
    sleep 0.1
    waited=$((waited + 1))
  done
  wait "$pid"
  status=$?
  kill "$drain" 2> /dev/null
  wait "$drain" 2> /dev/null
  exec 3>&-
}

# The bytes plovard writes to standard error before it tells where the
# digest goes, which it does once its new file is made: room for no more.
"$plovard" -v 1 1 box digest.txt 2> "$work/dry.err" || exit 1
mask digest.txt > "$work/digest"
rm digest.txt
room=$(sed '/^Sending output to/,$d' "$work/dry.err" | wc -c)

# --- A run ended from outside, before its commit: every file as it was,
# nothing left beside them, and a status that is not success. Under wine a
# SIGINT to the program's process arrives as Ctrl+C, which ends a Windows
# program with STATUS_CONTROL_C_EXIT: a shell sees its low byte, 58. Other
# signals end it outright, as a killed Windows program: it leaves its new
# file, which the next run that replaces the same file removes.
old_digest='an earlier digest\r\n'
printf '%b' "$old_digest" > digest.txt
# ended PID: the process has ended (a zombie, or gone).
ended() {
  state=$(sed 's/.*) //' "/proc/$1/stat" 2> /dev/null) || return 0
  case $state in Z* | '') return 0 ;; *) return 1 ;; esac
}
for signal in INT TERM HUP; do
  listing > "$work/before"
  held "$room" "$plovard" -v 1 1 box digest.txt
  kill -s "$signal" "$pid"
  # Wine hands a Ctrl+C to the program in a thread of its own, which may
  # come after the drained pipe has let the run go on to its commit: the run
  # is let go only once the signal has ended it, or after 20 s.
  waited=0
  until ended "$pid" || [ "$waited" -ge 200 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  release
  case $on_windows$signal in
    1INT) want=58 ;;
    0INT) want=130 ;;
    0TERM) want=143 ;;
    0HUP) want=129 ;;
    *) want= ;;
  esac
  if [ -n "$want" ]; then
    [ "$status" = "$want" ] || fail "plovard ended by SIG$signal: exit status $status, want $want"
    unchanged "plovard ended by SIG$signal"
    continue
  fi
  [ "$status" != 0 ] || fail "plovard ended by SIG$signal: exit status 0"
  [ -n "$(ls digest.txt.*.new 2> /dev/null)" ] || fail "plovard killed by SIG$signal: no new file left"
  printf '%b' "$old_digest" | cmp -s - digest.txt || fail "plovard killed by SIG$signal: the digest changed"
  run "the run after one killed by SIG$signal" 0 '' '' -f digest.txt "@$work/digest" -- \
    "$plovard" -q -v 1 1 box digest.txt
  [ "$(ls)" = "box.f${nl}box.i${nl}digest.txt" ] || fail "the killed run's file stays: $(ls)"
  printf '%b' "$old_digest" > digest.txt
done

# A signal that the run was started ignoring (nohup) stays ignored: the run
# goes on and replaces its file.
if posix_only "signals ignored from the start"; then
  held "$room" env --ignore-signal=HUP "$plovard" -v 1 1 box digest.txt
  kill -s HUP "$pid"
  release
  [ "$status" = 0 ] || fail "plovard ignoring SIGHUP: exit status $status, want 0"
  mask digest.txt | cmp -s - "$work/digest" || fail "plovard ignoring SIGHUP: not the whole digest"
  [ "$(ls)" = "box.f${nl}box.i${nl}digest.txt" ] || fail "plovard ignoring SIGHUP: $(ls)"
fi

# --- A renfold that replaces the index while a plovard reads it: the
# plovard makes its digest of the index it opened, whole. Wine renames
# nothing over a file that another program has open (the README's Windows
# table says so): there the rebuild fails and the index stays as it was.
rm -f digest.txt
inode=$(stat -c %i box.i)
held "$room" "$plovard" -v 1 1 box digest.txt
if [ "$on_windows" = 1 ]; then
  run "renfold while plovard reads the index" 255 '' 'error writing mailbox index file!\n' \
    -f box.i "@$work/index" -- "$renfold" -q box
  [ "$(stat -c %i box.i)" = "$inode" ] || fail "renfold while plovard reads the index: replaced"
else
  run "renfold while plovard reads the index" 0 '' '' -f box.i "@$work/index" -- "$renfold" -q box
  [ "$(stat -c %i box.i)" != "$inode" ] || fail "renfold while plovard reads the index: not replaced"
fi
release
[ "$status" = 0 ] || fail "plovard while renfold replaced its index: exit status $status"
mask digest.txt | cmp -s - "$work/digest" ||
  fail "plovard while renfold replaced its index: not the digest"
[ "$(ls)" = "box.f${nl}box.i${nl}digest.txt" ] || fail "a file left beside the index: $(ls)"
rm digest.txt

# --- Run as root, the job keeps the board's files the board's: the new
# index, digest and state get the owner, group and bits of the files they
# replace.
if posix_only "owners and groups" && [ "$(id -u)" = 0 ]; then
  "$plovard" -q -v 1 -n st box digest.txt || fail "the first issue"
  { printf 'Subject: three\r\n\r\nc\r\n'; separator; } >> box.f
  chown 4242:4343 box.i digest.txt st
  chmod 640 box.i
  chmod 604 digest.txt
  chmod 2660 st
  run "renfold as root" 0 '' '' -- "$renfold" -q box
  run "plovard -n as root" 0 '' '' -- "$plovard" -q -v 1 -n st box digest.txt
  got=$(stat -c '%n %u:%g %a' box.i digest.txt st | tr '\n' ' ')
  [ "$got" = "box.i 4242:4343 640 digest.txt 4242:4343 604 st 4242:4343 2660 " ] ||
    fail "run as root: $got"
  [ "$(ls)" = "box.f${nl}box.i${nl}digest.txt${nl}st${nl}st.lock" ] || fail "a file left beside: $(ls)"
  rm digest.txt st st.lock
else
  echo "skip: owners and groups (only root can give a file away)"
fi
cp box.i "$work/index"

# --- Names of every length up to the longest that a file system takes, 255
# bytes: the new file's name is cut to fit beside them.
for length in 242 243 255; do
  box=long/$(long_line $((length - 2)) b)
  digest=long/$(long_line "$length" d)
  state=long/$(long_line "$length" s)
  mkdir long && cp box.f "$box.f" && printf 'old\n' > "$box.i" && printf 'old\r\n' > "$digest"
  run "renfold, an index name of $length bytes" 0 '' '' -f "$box.i" "@$work/index" -- \
    "$renfold" -q "$box"
  "$plovard" -q -v 1 1 "$box" "$work/long.digest" && mask "$work/long.digest" > "$work/long.masked"
  run "plovard, an output name of $length bytes" 0 '' '' -f "$digest" "@$work/long.masked" -- \
    "$plovard" -q -v 1 1 "$box" "$digest"
  run "plovard -n, a state name of $length bytes" 0 '' '' -- \
    "$plovard" -q -n "$state" "$box" "$digest"
  # The state's lock file stands beside it where its name fits.
  [ "$(ls long | grep -cv '\.lock$')" = 4 ] || fail "names of $length bytes: files left beside them"
  rm -r long
done

# --- A file size limit (ulimit -f) smaller than what a run writes: a write
# error as any other, told, the old file kept and nothing beside it.
if posix_only "file size limits"; then
  long_line 700 x > body
  { separator; printf 'Subject: big\r\n\r\n'; cat body body body; separator; } > big.f
  rm body
  "$renfold" -q big
  printf 'an earlier digest\r\n' > digest.txt
  listing > "$work/before"
  run "plovard under a file size limit" 1 '' 'error writing output: File too large\n' -k -- \
    sh -c 'ulimit -f 2 && exec "$@"' sh "$plovard" -q -v 1 1 big digest.txt
  run "plovard to standard output under a file size limit" 1 '' \
    'error writing output: File too large\n' -c out.txt -- \
    sh -c 'ulimit -f 2 && exec "$@" > out.txt' sh "$plovard" -q -v 1 1 big
  # Twenty records, 720 bytes of index.
  for _ in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21; do separator >> big.f; done
  printf 'an earlier index\n' > big.i
  listing > "$work/before"
  run "renfold under a file size limit" 255 '' 'error writing mailbox index file!\n' -k -- \
    sh -c 'ulimit -f 1 && exec "$@"' sh "$renfold" -q big
  [ "$(stat -c %s big.i)" = 17 ] || fail "renfold under a file size limit: the index replaced"
  rm -f big.f big.i out.txt digest.txt
fi

# --- Windows: a killed run leaves its new file, which the next run that
# replaces the same target removes; a file of another name stays.
if [ "$on_windows" = 1 ]; then
  printf 'half an index\n' > box.i.0123abcd.new
  printf 'not a new file\n' > box.i.0123abcd.new.txt
  run "renfold after a killed run" 0 '' '' -f box.i "@$work/index" -- "$renfold" -q box
  [ "$(ls)" = "box.f${nl}box.i${nl}box.i.0123abcd.new.txt" ] || fail "after a killed run: $(ls)"
fi

finish "every replaced file was replaced whole"
