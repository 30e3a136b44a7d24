#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs ended from outside, as cron and a busy board end them: a signal in
# the middle of a run, and a memory limit too tight for the run's buffers.
# Either way the old index and the old digest stay whole, nothing is left
# beside them, and the run tells how it ended. Every wait is bounded.
#   interrupted_runs.sh <plovard> <renfold> [<reaches_main> | sanitized]
# reaches_main is a C++ program of the same build that does nothing but
# reach main; without it the runs at every memory limit are left out.
# shellcheck source-path=SCRIPTDIR source=../lib.sh
. "$(dirname "$0")/../lib.sh"
plovard=$(abs "$1")
renfold=$(abs "$2")
sanitized= reaches_main=
case ${3:-} in
  sanitized) sanitized=yes ;;
  ?*) reaches_main=$(abs "$3") ;;
esac
posix_only "signals and memory limits" || exit 77
[ -r /proc/self/stat ] || { echo "skip: needs /proc to see a process's state"; exit 77; }

# listing: the directory's files and their bytes, one a line; FIFOs are left
# out.
listing() {
  for f in *; do
    [ -f "$f" ] && printf '%s %s\n' "$f" "$(od -An -c "$f" | tr -s ' \n' ' ')"
  done
}

# --- A signal in the middle of a run. The run is let go on a millisecond at
# a time, stopped in between (SIGSTOP, SIGCONT), until it holds its new
# file; the signal is sent while it is stopped there, and strikes as it goes
# on: in the middle of its work, however fast the machine. The mailbox is a
# sparse file of 512 MiB, so that the work takes many steps.
mkdir "$work/signals" && cd "$work/signals" || exit 1

# state_of PID: sets `state` to the state of the process PID as /proc tells
# it (R running, S sleeping, T stopped, Z ended), or to nothing once it is
# gone.
state_of() {
  state=
  { read -r state < "/proc/$1/stat"; } 2> /dev/null
  state=${state##*) }
  state=${state%% *}
}

# stopped_at_new_file PID: true once the process PID is stopped and holds a
# new file of a replacement open, in the current directory: one named
# *.new, or one made without a name, which Linux shows as "#inode
# (deleted)". False, the process going on, when it ends first or has not got
# there after 3000 steps.
stopped_at_new_file() {
  steps=0
  while [ "$steps" -lt 3000 ]; do
    kill -s STOP "$1" 2> /dev/null || return 1
    waits=0
    state_of "$1"
    while [ "$state" != T ] && [ "$state" != Z ] && [ -n "$state" ] && [ "$waits" -lt 10000 ]; do
      waits=$((waits + 1))
      state_of "$1"
    done
    [ "$state" = T ] || return 1
    case $(unfaked ls -l "/proc/$1/fd" 2> /dev/null) in
      # In this directory: a file the process got from its parent may be
      # a removed one too.
      *"$PWD"/*.new* | *"$PWD/#"*'(deleted)'*) return 0 ;;
    esac
    kill -s CONT "$1"
    sleep 0.001
    steps=$((steps + 1))
  done
  kill -s CONT "$1"
  return 1
}

# signal_case CASE SIGNAL NUMBER COMMAND...: the command gets SIGNAL (of
# that NUMBER) in the middle of its run; it must end by that signal, with
# the directory as it was.
signal_case() {
  case_name=$1 signal=$2 number=$3
  shift 3
  snapshot . > "$work/before"
  # A command started in the background of a script ignores SIGINT unless
  # it is given its default back.
  # Unfaked (tests/lib.sh) by env itself, so that the process is the one
  # started here.
  env -u LD_PRELOAD --default-signal="$signal" "$@" 2> "$work/err" &
  pid=$!
  if stopped_at_new_file "$pid"; then
    kill -s "$signal" "$pid"
    kill -s CONT "$pid"
  else
    fail "$case_name: the run was never seen holding its new file"
  fi
  bounded_wait "$pid"
  status=$?
  want=$((128 + number))
  [ "$status" = "$want" ] || fail "$case_name: exit status $status, want $want (killed by $signal)"
  snapshot . > "$work/after"
  cmp -s "$work/before" "$work/after" || {
    fail "$case_name: the directory changed"
    diff "$work/before" "$work/after"
  }
}

# One message whose header is a line that runs through a hole of 512 MiB.
{ separator; printf 'Subject: one\r\n'; } > live.f
truncate -s $((512 * 1024 * 1024)) live.f
separator >> live.f
"$renfold" -q live && cp live.i "$work/live.i"
printf 'the old index\n' > live.i
signal_case "renfold, SIGTERM" TERM 15 "$renfold" -q live
signal_case "renfold, SIGHUP" HUP 1 "$renfold" -q live
cp "$work/live.i" live.i
printf 'the old digest\r\n' > digest.txt
signal_case "plovard, SIGINT" INT 2 "$plovard" -q 1 live digest.txt
signal_case "plovard, SIGTERM" TERM 15 "$plovard" -q 1 live digest.txt
rm -f digest.txt
signal_case "plovard, no earlier digest, SIGTERM" TERM 15 "$plovard" -q 1 live digest.txt

# A signal that the run was started ignoring (nohup) stays ignored: sent in
# the middle of the run, it ends nothing, and the index is made.
printf 'the old index\n' > live.i
env -u LD_PRELOAD --ignore-signal=HUP "$renfold" -q live 2> "$work/err" &
pid=$!
if stopped_at_new_file "$pid"; then
  kill -s HUP "$pid"
  kill -s CONT "$pid"
else
  fail "renfold ignoring SIGHUP: the run was never seen holding its new file"
fi
bounded_wait "$pid"
status=$?
[ "$status" = 0 ] || fail "renfold ignoring SIGHUP: exit status $status, want 0"
same "renfold ignoring SIGHUP: the index" "$work/live.i" live.i
[ "$(ls)" = "$(printf 'live.f\nlive.i')" ] || fail "renfold ignoring SIGHUP: left $(ls | tr '\n' ' ')"
cd "$work" && rm -rf "$work/signals"

# --- A memory limit that lets a program start but not take its buffers.
# The sanitizers reserve far more address space than any limit here allows.
if [ -n "$sanitized" ]; then
  echo "skip: out of memory under a limit (sanitized build)"
  finish
  exit
fi
mkdir "$work/run" && cd "$work/run" || exit 1
# The limits are the programs' own: from here on nothing runs with the
# library of a faked clock, which needs address space of its own.
[ -z "${FAKETIME:-}" ] || unset LD_PRELOAD
{ separator; printf 'Subject: one\r\n\r\nbody\r\n'; separator; } > box.f
"$renfold" -q box
# The least address space in which plovard starts at all, to 100 KiB.
low=1000 high=200000
while [ $((high - low)) -gt 100 ]; do
  mid=$(((low + high) / 2))
  if (ulimit -v "$mid" && "$plovard" --version) > /dev/null 2>&1; then high=$mid; else low=$mid; fi
done
printf 'the old digest\r\n' > digest.txt
listing > "$work/before"
# limited CASE STATUS COMMAND...: run under the limit, it says "out of
# memory", ends with STATUS and leaves the directory as it was.
limited() {
  case_name=$1 want_status=$2
  shift 2
  (ulimit -v "$high" && exec "$@") > "$work/out" 2> "$work/err"
  status=$?
  [ "$status" = "$want_status" ] || fail "$case_name: exit status $status, want $want_status"
  printf 'out of memory\n' | cmp -s - "$work/err" ||
    { fail "$case_name: standard error is not \"out of memory\""; cat "$work/err"; }
  listing > "$work/after"
  cmp -s "$work/before" "$work/after" || fail "$case_name: the directory changed"
}
limited "plovard under a memory limit of $high KiB" 1 "$plovard" -q 1 box digest.txt
limited "renfold under a memory limit of $high KiB" 255 "$renfold" -q box

# --- Every memory limit from the least in which a C++ program of this build
# reaches main up to 8 MiB, in steps of 64 KiB. Below the least, the
# loader's failure (127) or the runtime's abort stands; from there on each
# run says "out of memory" with its program's status and leaves the files
# as they were, or succeeds: never an abort (134), also where the runtime
# could not allocate the exception that would tell it, while the arguments
# are copied. The loader may still fail (127) where a program of its own
# size needs more than the trivial one.
if [ -z "$reaches_main" ]; then
  echo "skip: the runs at every memory limit (no trivial program to find the least)"
  finish "every interrupted run left the files whole"
fi
least=64
until (ulimit -v "$least" && exec "$reaches_main") > /dev/null 2>&1; do
  least=$((least + 64))
  [ "$least" -le 8192 ] || { fail "a trivial program does not reach main in 8 MiB"; finish; }
done
# contents: the files of the runs and their bytes, the digests' stamps
# masked.
contents() {
  for f in box.f box.i digest.txt state; do
    if [ -f "$f" ]; then printf '%s %s\n' "$f" "$(mask "$f" | cksum)"; else echo "$f none"; fi
  done
}
# every_limit CASE STATUS SETUP COMMAND...: SETUP (a shell command) makes
# the files before each run of COMMAND, which ends with STATUS when it runs
# out of memory.
every_limit() {
  case_name=$1 oom_status=$2 setup=$3
  shift 3
  eval "$setup"
  old=$(contents)
  "$@" > /dev/null 2>&1 || fail "$case_name: fails without a limit"
  new=$(contents)
  said=0 made=0 loader=0
  kib=$least
  while [ "$kib" -le 8192 ]; do
    eval "$setup"
    (ulimit -v "$kib" && exec "$@") > /dev/null 2> "$work/err"
    status=$?
    case $status in
      0)
        made=$((made + 1))
        [ "$(contents)" = "$new" ] || fail "$case_name at $kib KiB: succeeded, but its files differ"
        ;;
      "$oom_status")
        said=$((said + 1))
        printf 'out of memory\n' | cmp -s - "$work/err" ||
          { fail "$case_name at $kib KiB: status $status, but not \"out of memory\""; cat "$work/err"; }
        [ "$(contents)" = "$old" ] || fail "$case_name at $kib KiB: out of memory, but a file changed"
        ;;
      127)
        loader=$((loader + 1))
        grep -q 'error while loading shared libraries\|cannot allocate TLS' "$work/err" ||
          { fail "$case_name at $kib KiB: status 127, not from the loader"; cat "$work/err"; }
        ;;
      *) fail "$case_name at $kib KiB: exit status $status"; cat "$work/err" ;;
    esac
    kib=$((kib + 64))
  done
  echo "$case_name, $least KiB to 8 MiB: out of memory $said times, success $made, loader $loader"
}
rm -f ./*
{ separator; printf 'Subject: one\r\n\r\nbody\r\n'; separator; } > box.f
"$renfold" -q box && cp box.i "$work/box.i"
every_limit "plovard" 1 "printf 'the old digest\r\n' > digest.txt" \
  "$plovard" -q 1 box digest.txt
rm -f digest.txt
every_limit "plovard -n" 1 "rm -f digest.txt state" "$plovard" -q -n state box digest.txt
rm -f digest.txt state*
every_limit "renfold" 255 "printf 'the old index\n' > box.i" "$renfold" -q box

finish "every interrupted run left the files whole"
